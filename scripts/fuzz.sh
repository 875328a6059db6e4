#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each one in turn for SECONDS (60 by default), starting from the
# seeds in fuzz/corpus/<target>/. Prints the runs of each target and its findings; a
# finding is kept in build-fuzz/findings/ and makes the script fail.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 ini pdu
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
. "$here/scripts/build_env.sh"

# The project's packages come with scripts/setup.sh (run.sh, test.sh); the fuzzers need clang
# and its runtime libraries as well.
install_missing clang libclang-rt-14-dev
use_ccache "$here"
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTIRVAL_FUZZ=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tirval_fuzzers

if [ "$#" -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for d in "$here"/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

mkdir -p "$build/findings"
found=0
printf '%-16s %12s %10s\n' target runs findings
for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    mkdir -p "$work"
    dict=()
    [ -f "$here/fuzz/$t.dict" ] && dict=(-dict="$here/fuzz/$t.dict")
    log="$build/findings/$t.log"
    # What libFuzzer keeps of a finding: crash-, leak-, timeout- or oom- and the input's hash.
    findings_of() { find "$build/findings" -regex ".*/$t-\(crash\|leak\|timeout\|oom\)-.*" | wc -l; }
    before=$(findings_of)
    # One core is the fuzzer's; the first folder gathers what it learns, the seeds stay as
    # they are. A crash or a broken property stops the target with a finding (leaks are left
    # to the sanitizer build of the tests: checking them here halves the runs).
    status=0
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$t-" "${dict[@]}" \
        "$work" "$here/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    findings=$(( $(findings_of) - before ))
    if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
    printf '%-16s %12s %10s\n' "$t" "${runs:-?}" "$findings"
    echo "$(date -u +%FT%TZ) $t ${runs:-?} runs in ${seconds} s, findings $findings" >>"$build/fuzz-history.txt"
    if [ "$findings" -gt 0 ]; then
        found=1
        grep -m1 -A12 -E '^==[0-9]+==ERROR|property broken|runtime error|qFatal' "$log" || tail -20 "$log"
    fi
done
exit "$found"
