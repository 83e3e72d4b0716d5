#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz", clang with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for SECONDS (60 unless given),
# starting from its seed corpus in tests/fuzz/corpus/. New inputs go to a
# scratch directory, never into the tree. Fails on the first report. Warnings
# are not errors here: clang warns of other things than g++, whose builds hold
# the code to its warnings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(keydecode fileio pattern macro syntax journal)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
             -artifact_prefix="build-fuzz/$target-")
    [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
    echo "== fuzz_$target for $seconds s"
    if ! "build-fuzz/tests/fuzz/fuzz_$target" "${options[@]}" "$scratch/$target" \
            "tests/fuzz/corpus/$target" > "$scratch/$target.log" 2>&1; then
        tail -n 60 "$scratch/$target.log"
        echo "fuzz_$target found a fault; the input is build-fuzz/$target-*"
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log" || true
done
