#!/usr/bin/env bash
# Lists the functions longer than LIMIT lines (default 60, from the line of the name to
# the closing brace) in the program's sources: tests and benchmarks are not counted.
# Prints "file:line: name (N lines)", longest first; exits 1 when it prints anything.
# Needs universal-ctags.
set -euo pipefail

limit="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

git ls-files '*.cpp' '*.h' | grep -Ev '^(tests|bench)/' |
    ctags -L - --languages=C++ --kinds-C++=f --fields=+ne --extras=-F -x \
        --_xformat='%F %n %e %N' |
    awk -v limit="$limit" '$3 != "" && $3 - $2 + 1 > limit {
        printf "%d %s:%s: %s (%d lines)\n", $3 - $2 + 1, $1, $2, $4, $3 - $2 + 1 }' |
    sort -k1,1nr -k2 | cut -d' ' -f2- | { ! grep .; }
