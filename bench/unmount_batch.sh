#!/usr/bin/env bash
# Unmounting 16 mounted loop volumes: Berthline's unmountBatch against `udisksctl unmount` run one
# after another over the same volumes, on the real UDisks2 test bed. Several runs each; prints the
# medians and their ratio (Berthline / udisksctl).
#
# Usage: bench/unmount_batch.sh [BUILD [RUNS]]   (BUILD default: build; RUNS default: 7)
# Needs root; sets up its own test bed in a temporary folder and tears it down again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-7}
volumes=16
bench=$build/bench/unmount_batch
testbed=$repo/tests/support/testbed.sh
[ -x "$bench" ] || { echo "unmount_batch: build it first ($bench)" >&2; exit 1; }

work=$(mktemp -d /tmp/berthline-unmount-bench.XXXXXX)
cleanup() { "$testbed" down "$work" >/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

"$testbed" up "$work"
devices=()
for i in $(seq -w 1 "$volumes"); do
    loop=$("$testbed" add-disk "$work" "ext4:Unmount$i:16")
    devices+=("${loop}p1")
done

mount_all() {
    for d in "${devices[@]}"; do "$testbed" mount "$work" "$d" >/dev/null; done
}
ms_now() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

ours=() theirs=()
for run in $(seq 1 "$runs"); do
    mount_all
    ours+=("$("$bench" Unmount "$volumes")")
    mount_all
    start=$(ms_now)
    for d in "${devices[@]}"; do udisksctl unmount --no-user-interaction -b "/dev/$d" >/dev/null; done
    theirs+=("$(($(ms_now) - start))")
    echo "run $run: berthline ${ours[-1]} ms, udisksctl ${theirs[-1]} ms" >&2
done

a=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${theirs[@]}" | median)
echo "unmountBatch of $volumes volumes: median ${a} ms"
echo "udisksctl unmount x $volumes:     median ${b} ms"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio berthline/udisksctl: %.2f\n", a / b }'
