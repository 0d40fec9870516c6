#!/usr/bin/env bash
# How long Berthline holds the machine's sleep back to put 16 mounted loop volumes and two mounted
# Samba shares (one open to guests, one behind a password) away: from logind's
# PrepareForSleep(true) to its delay inhibitor let go, on the real UDisks2 test bed with dbusmock's
# logind on its system bus, each run inside the Samba/GVfs share bed, against logind's default budget of 5 s. Several runs; prints the median and its
# share of the budget. Without the share bed (Samba not installed) the drives alone are timed.
#
# Usage: bench/sleep_release.sh [BUILD [RUNS]]   (BUILD default: build; RUNS default: 7)
# Needs root and python3-dbusmock; sets up its own test bed in a temporary folder and tears it
# down again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-7}
volumes=16
bench=$build/bench/sleep_release
testbed=$repo/tests/support/testbed.sh
[ -x "$bench" ] || { echo "sleep_release: build it first ($bench)" >&2; exit 1; }

work=$(mktemp -d /tmp/berthline-sleep-bench.XXXXXX)
logind=""
cleanup() {
    [ -n "$logind" ] && kill "$logind" 2>/dev/null || true
    "$testbed" down "$work" >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$testbed" up "$work"
devices=()
for i in $(seq -w 1 "$volumes"); do
    loop=$("$testbed" add-disk "$work" "ext4:Sleep$i:16")
    devices+=("${loop}p1")
done
/usr/bin/python3 -m dbusmock --system --template logind >"$work/logind.log" 2>&1 &
logind=$!
for _ in $(seq 1 100); do
    gdbus introspect --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
        >/dev/null 2>&1 && break
    sleep 0.1
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
sharebed=$repo/tests/support/sharebed.sh
shares=2
times=()
for _ in $(seq 1 "$runs"); do
    for d in "${devices[@]}"; do "$testbed" mount "$work" "$d" >/dev/null; done
    if out=$(BERTHLINE_TESTBED_FORCE=1 "$sharebed" run "$bench" Sleep "$volumes" 2>>"$work/run.log"); then
        times+=("$(printf '%s\n' "$out" | tail -1)")
    elif [ $? -eq 77 ]; then
        shares=0
        times+=("$("$bench" Sleep "$volumes")")
    else
        cat "$work/run.log" >&2
        exit 1
    fi
done
m=$(printf '%s\n' "${times[@]}" | median)
echo "runs (ms): ${times[*]}"
echo "median: ${m} ms to let sleep go with ${volumes} volumes and ${shares} shares put away; $(awk -v m="$m" 'BEGIN {printf "%.2f", m / 5000}') of logind's 5 s budget"
