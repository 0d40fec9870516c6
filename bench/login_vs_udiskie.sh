#!/usr/bin/env bash
# Login: DRIVES loop drives are plugged in before the session's automounter starts. Time from the
# process start to every one of their volumes mounted, for `berthline --background` (the login
# item's command, on a private X desktop with a tray) against udiskie (automount on, no tray, no
# notifications), RUNS runs each, alternating which goes first. As a floor, the time of DRIVES
# parallel `udisksctl mount` calls. Prints the medians and the ratio Berthline / udiskie.
#
# Usage: bench/login_vs_udiskie.sh [BUILD [RUNS [DRIVES]]]     (defaults: build 5 8)
# Needs root, udiskie, Xvfb, trayer and python3-dbusmock; sets up its own test bed in a temporary
# folder and tears it down again. Exits 77 (skipped) where the test bed may not run (not CI=true
# and not BERTHLINE_TESTBED_FORCE=1).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-5}
drives=${3:-8}
berthline=$build/src/app/berthline
testbed=$repo/tests/support/testbed.sh

die() {
    echo "login: $*" >&2
    exit 1
}
if [ "${CI:-}" != true ] && [ "${BERTHLINE_TESTBED_FORCE:-}" != 1 ]; then
    echo "login: the test bed starts system daemons; set CI=true or BERTHLINE_TESTBED_FORCE=1" >&2
    exit 77
fi
[ -x "$berthline" ] || die "build it first ($berthline)"
for tool in udiskie udisksctl Xvfb trayer dbus-daemon; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done

work=$(mktemp -d /tmp/berthline-login.XXXXXX)
session=""
program=""
cleanup() {
    [ -n "$program" ] && kill -- "$program" 2>/dev/null || true
    [ -n "$session" ] && kill -- "-$session" 2>/dev/null || true
    wait 2>/dev/null || true
    "$testbed" down "$work/bed" >/dev/null 2>&1 || true
    [ "${BERTHLINE_KEEP_WORK:-}" = 1 ] && echo "login: kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/bed" "$work/runtime" "$work/home/.config/Berthline"
chmod 700 "$work/runtime"
"$testbed" up "$work/bed" >/dev/null
devices=()
for i in $(seq 1 "$drives"); do
    loop=$("$testbed" add-disk "$work/bed" "ext4:Login$i:16")
    devices+=("/dev/${loop}p1")
done
echo '{"defaultPolicy": "mountNormally"}' >"$work/home/.config/Berthline/config.json"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.state
export XDG_RUNTIME_DIR=$work/runtime GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY DBUS_SYSTEM_BUS_ADDRESS
export DISPLAY=:$((100 + RANDOM % 400))

# The desktop the programs log in to, kept for every run: X, a tray, a notification server.
setsid dbus-run-session -- bash -c '
    Xvfb "$DISPLAY" -screen 0 1024x640x24 -nolisten tcp 2>/dev/null &
    sleep 1
    /usr/bin/python3 -m dbusmock --template notification_daemon >/dev/null 2>&1 &
    trayer --edge top --align right --widthtype request --height 24 2>/dev/null &
    sleep 1
    echo "$DBUS_SESSION_BUS_ADDRESS" >"'"$work"'/bus"
    exec sleep infinity' 2>"$work/session.log" &
session=$!
for _ in $(seq 1 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
[ -s "$work/bus" ] || die "the private desktop did not start"
DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# How many of the drives' volumes the kernel shows mounted (read without starting a process).
mounted_count() {
    local n=0 line dev
    local -A listed=()
    while read -r dev _; do listed[$dev]=1; done </proc/self/mounts
    for dev in "${devices[@]}"; do [ -n "${listed[$dev]:-}" ] && n=$((n + 1)); done
    echo "$n"
}
unmount_all() {
    local dev
    for dev in "${devices[@]}"; do
        udisksctl unmount --no-user-interaction -b "$dev" >/dev/null 2>&1 || true
    done
    [ "$(mounted_count)" -eq 0 ] || die "the drives could not all be unmounted"
}
ms_now() { echo $((${EPOCHREALTIME/./} / 1000)); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# Starts WHO and prints the milliseconds until all volumes are mounted (time-out 20 s).
time_login() {
    local who=$1 start deadline dev
    local -a helpers=()
    unmount_all
    start=$(ms_now)
    case $who in
    berthline) "$berthline" --background >>"$work/berthline.log" 2>&1 & ;;
    udiskie) udiskie --automount --no-notify --no-tray --no-file-manager --no-terminal \
        >>"$work/udiskie.log" 2>&1 & ;;
    parallel) for dev in "${devices[@]}"; do
        udisksctl mount --no-user-interaction -b "$dev" >/dev/null 2>&1 &
        helpers+=($!)
    done ;;
    esac
    [ "$who" = parallel ] || program=$!
    deadline=$((start + 20000))
    until [ "$(mounted_count)" -eq "${#devices[@]}" ]; do
        [ "$(ms_now)" -lt "$deadline" ] || { echo timeout; break; }
        sleep 0.005
    done
    [ "$(mounted_count)" -eq "${#devices[@]}" ] && echo $(($(ms_now) - start))
    if [ -n "$program" ]; then
        kill -TERM "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
        program=""
    fi
    for dev in "${helpers[@]}"; do wait "$dev" 2>/dev/null || true; done
}

for who in berthline udiskie; do time_login "$who" >/dev/null; done # caches warm, first run left out
for run in $(seq 1 "$runs"); do
    if ((run % 2)); then order="berthline udiskie parallel"; else order="udiskie berthline parallel"; fi
    for who in $order; do
        t=$(time_login "$who")
        echo "$t" >>"$work/$who.times"
        echo "run $run $who: $t ms" >&2
        sleep 0.5
    done
done
unmount_all

ours=$(grep -v timeout "$work/berthline.times" | median)
theirs=$(grep -v timeout "$work/udiskie.times" | median)
floor=$(grep -v timeout "$work/parallel.times" | median)
echo "start to $drives volumes mounted, Berthline: median $ours ms over $runs runs ($(grep -c timeout "$work/berthline.times" || true) timed out)"
echo "start to $drives volumes mounted, udiskie:   median $theirs ms over $runs runs ($(grep -c timeout "$work/udiskie.times" || true) timed out)"
echo "$drives parallel udisksctl mount calls:      median $floor ms"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio berthline/udiskie: %.2f\n", a / b }'
