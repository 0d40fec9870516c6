#!/usr/bin/env bash
# Time from a loop drive's attachment to its volume being mounted: Berthline as the automounter
# against udiskie (automount on, no tray, no notifications), same drives, several runs each; prints
# the medians and their ratio (Berthline / udiskie). Then, with eight drives attached, counts the
# configuration writes Berthline makes while idle (IDLE seconds; the aim is none).
#
# Usage: bench/automount_vs_udiskie.sh [BUILD [RUNS [IDLE]]]
#   BUILD default build, RUNS default 7, IDLE default 600
# Needs root and udiskie; sets up its own test bed in a temporary folder and tears it down again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-7}
idle=${3:-600}
automounter=$build/bench/automounter
testbed=$repo/tests/udisks/testbed.sh
[ -x "$automounter" ] || { echo "automount: build it first ($automounter)" >&2; exit 1; }
command -v udiskie >/dev/null || { echo "automount: udiskie is missing (apt-get install udiskie)" >&2; exit 1; }

work=$(mktemp -d /tmp/berthline-automount-bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for img in "$work"/images/*.img; do
        [ -e "$img" ] || continue
        for loop in $(losetup -n -O NAME -j "$img"); do
            umount "$loop" 2>/dev/null || true
            losetup -d "$loop" || true
        done
    done
    "$testbed" down "$work" >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$testbed" up "$work"
mkdir -p "$work/images" "$work/config"

# A whole-device ext4 image per run: no partition table, so nothing but the automounter sits
# between the attachment and the mount.
make_image() {
    local img=$work/images/$1.img
    truncate -s 16M "$img"
    mkfs.ext4 -q -F -L "$1" "$img"
    echo "$img"
}
attach() {
    local fd out
    exec {fd}<>"$1"
    out=$(gdbus call --system --dest org.freedesktop.UDisks2 \
        --object-path /org/freedesktop/UDisks2/Manager \
        --method org.freedesktop.UDisks2.Manager.LoopSetup "$fd" \
        "{'auth.no_user_interaction': <true>}")
    exec {fd}>&-
    [[ "$out" =~ block_devices/(loop[0-9]+)\' ]] && echo "${BASH_REMATCH[1]}"
}
detach() {
    udisksctl unmount --no-user-interaction -b "/dev/$1" >/dev/null 2>&1 || true
    udisksctl loop-delete --no-user-interaction -b "/dev/$1" >/dev/null 2>&1 || true
}
ms_now() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# Milliseconds from attaching a fresh image until the kernel shows it mounted (time-out 20 s).
time_one() {
    local img loop start
    img=$(make_image "$1")
    start=$(ms_now)
    loop=$(attach "$img")
    local deadline=$((start + 20000))
    until findmnt -rn -S "/dev/$loop" >/dev/null; do
        [ "$(ms_now)" -lt "$deadline" ] || { detach "$loop"; echo "timeout"; return; }
        sleep 0.005
    done
    echo $(($(ms_now) - start))
    detach "$loop"
    rm -f "$img"
}

measure() {
    local name=$1 times=()
    for run in $(seq 1 "$runs"); do
        times+=("$(time_one "$name$run")")
        echo "$name run $run: ${times[-1]} ms" >&2
        sleep 0.5
    done
    printf '%s\n' "${times[@]}" | grep -v timeout | median
}

"$automounter" "$work/config" 2>"$work/automounter.log" >"$work/automounter.out" &
pids=($!)
sleep 4 # past the initial scan: from now on new drives are plug-ins
ours=$(measure Ber)
kill -INT "${pids[0]}"; wait "${pids[0]}" || true; pids=()

XDG_RUNTIME_DIR=$work/run dbus-run-session -- udiskie --automount --no-notify --no-tray \
    --no-file-manager --no-terminal >"$work/udiskie.log" 2>&1 &
pids=($!)
sleep 3
theirs=$(measure Udi)
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true; pids=()

echo "attach to mounted, Berthline: median ${ours} ms"
echo "attach to mounted, udiskie:   median ${theirs} ms"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio berthline/udiskie: %.2f\n", a / b }'

# Idle: eight drives attached and seen, then nothing happens for IDLE seconds.
for i in $(seq 1 8); do "$testbed" add-disk "$work" "ext4:Idle$i:16" >/dev/null; done
"$automounter" "$work/config" 2>>"$work/automounter.log" >"$work/idle.out" &
pids=($!)
sleep 10 # the drives are recorded in the first seconds
writes_before=$(grep -c write "$work/idle.out" || true)
sleep "$idle"
writes_after=$(grep -c write "$work/idle.out" || true)
kill -INT "${pids[0]}"; wait "${pids[0]}" || true; pids=()
echo "configuration writes at start (8 drives recorded): $writes_before"
echo "configuration writes during ${idle} s idle: $((writes_after - writes_before))"
