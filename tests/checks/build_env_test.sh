#!/usr/bin/env bash
# install_missing of scripts/build_env.sh against a made-up package database: a virtual
# package that an installed one provides counts as installed, nothing installed asks no
# registry, and without root and sudo a missing package is named and fails the script.
# Run by CTest: build_env_test.sh <source dir>.
set -uo pipefail
root="$1"
stub="$(mktemp -d)"
trap 'rm -rf "$stub"' EXIT
for tool in bash grep cut tr sed cat; do ln -s "$(command -v $tool)" "$stub/$tool"; done
# Installed: real-pkg, which provides virt-pkg (as qt6-5compat-dev provides libqt6core5compat6-dev).
cat >"$stub/dpkg-query" <<'STUB'
#!/bin/bash
if [ "$#" -eq 3 ]; then
    [ "$3" = real-pkg ] && printf 'install ok installed' && exit 0
    exit 1
fi
printf 'install ok installed|virt-pkg (= 1.0), other\nunknown ok not-installed|never-pkg\n'
STUB
printf '#!/bin/bash\necho "apt-get $*" >>"%s/calls"\n' "$stub" >"$stub/apt-get"
printf '#!/bin/bash\necho 1000\n' >"$stub/id"
chmod +x "$stub/dpkg-query" "$stub/apt-get" "$stub/id"
failed=0
check() { # what, expected exit code, expected output pattern, packages...
    local what="$1" code="$2" pattern="$3"
    shift 3
    rm -f "$stub/calls"
    out="$(PATH="$stub" bash -c '. "$0"; install_missing "$@"' "$root/scripts/build_env.sh" "$@" 2>&1)"
    rc=$?
    if [ "$rc" -ne "$code" ] || ! grep -q -- "$pattern" <<<"$out" || [ -e "$stub/calls" ]; then
        echo "FAIL $what: exit $rc, output: $out, registry: $(cat "$stub/calls" 2>/dev/null)"
        failed=1
    fi
}
check "installed and virtual" 0 '^$' real-pkg virt-pkg
check "missing without sudo" 1 'apt-get install never-pkg' real-pkg never-pkg
exit $failed
