#!/usr/bin/env bash
# Fuzzes every parser of outside input with libFuzzer for SECONDS each: builds the fuzz targets
# with clang (-fsanitize=fuzzer,address,undefined) in their own build folder, starts each from a
# copy of its seed corpus in fuzz/corpus (the copy grows; the kept seeds stay small), and prints
# per target the inputs tried and whether it crashed. Crash inputs are left in the target's folder
# under OUT; replay one with `OUT/build/fuzz/<target> <file>`.
#
# Usage: bench/fuzz.sh [SECONDS [OUT [TARGET...]]]
#   SECONDS default: 60; OUT default: build-fuzz; TARGETs default: all of them
# Needs clang and libclang-rt-14-dev (scripts/deps.sh test).
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
out=$(realpath -m "${2:-$repo/build-fuzz}")
build=$out/build
targets=(fuzz_config fuzz_template fuzz_shareaddress fuzz_urlcommand fuzz_lsof fuzz_procmaps
         fuzz_mountinfo fuzz_udisksbytes)
[ $# -gt 2 ] && targets=("${@:3}")

# Qt is built with GCC against libstdc++, which clang on Debian also uses, so the two link.
# Warnings clang gives that GCC does not must not stop a fuzzing run.
mkdir -p "$out"
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBERTHLINE_LIBFUZZER=ON -DBERTHLINE_WERROR=OFF >"$out/configure.log" 2>&1 ||
    { echo "configure failed: see $out/configure.log" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-2}" >"$out/build.log" 2>&1 ||
    { echo "build failed: see $out/build.log" >&2; exit 1; }

status=0
printf '%-20s %12s %10s %s\n' target inputs corpus result
for target in "${targets[@]}"; do
    work=$out/$target
    mkdir -p "$work/corpus"
    cp -n "$repo/fuzz/corpus/$target/"* "$work/corpus/"
    (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 corpus >log.txt 2>&1)
    code=$?
    inputs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$')
    [ -n "$inputs" ] || inputs=$(grep -o '^#[0-9]*' "$work/log.txt" | tail -1 | tr -d '#')
    corpus=$(find "$work/corpus" -type f | wc -l)
    if [ $code -eq 0 ]; then
        result="no crash"
    else
        result="CRASH ($(ls "$work" | grep -E '^(crash|leak|timeout|oom)-' | tr '\n' ' ')) see $work/log.txt"
        status=1
    fi
    printf '%-20s %12s %10s %s\n' "$target" "${inputs:-?}" "$corpus" "$result"
done
exit $status
