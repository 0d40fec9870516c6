#!/usr/bin/env bash
# What the tray application keeps from a day of plugging drives in and out: CYCLES plug-in cycles
# of one drive on the real UDisks2 test bed (unplugged and plugged in again, mounted by its policy
# "mount normally", unmounted by `berthline --wait berthline://unmount/Soak`), with the tray menu
# opened and closed every 10 cycles and the control window open all along, so that it redraws on
# every change. Resident memory, open descriptors and threads are sampled every 10 cycles; the
# growth per 100 cycles is the slope of a straight line through the samples after the first 50
# cycles (start-up allocations and the first opening of the menu left out).
#
# Usage: bench/soak.sh [BUILD [CYCLES [MAX_MB_PER_100]]]     (defaults: build 1000, no bound)
# BERTHLINE_SOAK_WRAPPER runs the program under a tool (for example "heaptrack -o FILE").
# With MAX_MB_PER_100 it exits 1 when memory grows faster than that, or when descriptors or
# threads grow by more than two between the first sample after cycle 50 and the last (a thread of
# the background pools lives on for 30 s after its last job, and a read may hold a descriptor). Needs root, Xvfb,
# trayer, xdotool and python3-dbusmock; sets up its own test bed in a temporary folder and tears
# it down again. Exits 77 (skipped) where the test bed may not run (not CI=true and not
# BERTHLINE_TESTBED_FORCE=1).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
cycles=${2:-1000}
bound=${3:-}
berthline=$build/src/app/berthline
testbed=$repo/tests/support/testbed.sh
warmup=50

die() {
    echo "soak: $*" >&2
    exit 1
}
if [ "${CI:-}" != true ] && [ "${BERTHLINE_TESTBED_FORCE:-}" != 1 ]; then
    echo "soak: the test bed starts system daemons; set CI=true or BERTHLINE_TESTBED_FORCE=1" >&2
    exit 77
fi
[ -x "$berthline" ] || die "build it first ($berthline)"
for tool in Xvfb trayer xdotool dbus-daemon; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done
[ "$cycles" -gt $((warmup + 20)) ] || die "give more than $((warmup + 20)) cycles"

work=$(mktemp -d /tmp/berthline-soak.XXXXXX)
session=""
cleanup() {
    [ -n "$session" ] && kill -- "-$session" 2>/dev/null || true
    wait 2>/dev/null || true
    "$testbed" down "$work/bed" >/dev/null 2>&1 || true
    [ "${BERTHLINE_KEEP_WORK:-}" = 1 ] && echo "soak: kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/bed" "$work/runtime" "$work/home/.config/Berthline"
chmod 700 "$work/runtime"
"$testbed" up "$work/bed" >/dev/null
loop=$("$testbed" add-disk "$work/bed" "ext4:Soak:16")
cat >"$work/home/.config/Berthline/config.json" <<'JSON'
{"defaultPolicy": "mountNormally"}
JSON

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.state
export XDG_RUNTIME_DIR=$work/runtime GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY DBUS_SYSTEM_BUS_ADDRESS
display=$((100 + RANDOM % 400))
export DISPLAY=:$display

# The desktop and the program in a process group of their own, ended together at the end.
setsid dbus-run-session -- bash -c '
    Xvfb "$DISPLAY" -screen 0 1024x640x24 -nolisten tcp 2>/dev/null &
    sleep 1
    /usr/bin/python3 -m dbusmock --template notification_daemon >/dev/null 2>&1 &
    trayer --edge top --align right --widthtype request --height 24 2>/dev/null &
    sleep 1
    echo "$DBUS_SESSION_BUS_ADDRESS" >"'"$work"'/bus"
    ${BERTHLINE_SOAK_WRAPPER:-} "$0" --background >"'"$work"'/app.log" 2>&1 &
    echo $! >"'"$work"'/pid"
    wait' "$berthline" 2>"$work/session.log" &
session=$!
pid=""
for _ in $(seq 1 100); do
    [ -s "$work/pid" ] && [ -s "$work/bus" ] && pid=$(cat "$work/pid") && break
    sleep 0.1
done
[ -n "$pid" ] || die "the program did not start"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
owns_name() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner io.github.berthline.Berthline 2>/dev/null |
        grep -q true
}
for _ in $(seq 1 600); do owns_name && break; sleep 0.1; done
owns_name || die "the program did not take its name on the session bus"
sleep 2 # the icon is embedded and the drive is known

alive() { kill -0 "$pid" 2>/dev/null || die "the program ended: $(tail -5 "$work/app.log")"; }
mounted() { findmnt -rn -S "/dev/${loop}p1" >/dev/null; }
wait_until() {
    local deadline=$((SECONDS + 15))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
fds() { ls "/proc/$pid/fd" | wc -l; }
threads() { awk '/^Threads/ {print $2}' "/proc/$pid/status"; }
open_menu() {
    # trayer sits at the top right corner, the icon at its right end.
    xdotool mousemove 1012 12 click 1 >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key Escape >/dev/null 2>&1 || true
}

"$berthline" >/dev/null 2>&1 # a second start: the control window opens and stays open
wait_until mounted || die "the drive present at the start was not mounted"
samples=$work/samples
: >"$samples"
for cycle in $(seq 1 "$cycles"); do
    alive
    wait_until mounted || die "cycle $cycle: the drive was not mounted by its policy"
    # The program may learn of the mount a moment after the kernel shows it: "not understood"
    # (no mounted drive of that name) is asked again.
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        status=0
        "$berthline" --wait berthline://unmount/Soak >/dev/null 2>>"$work/client.log" || status=$?
        [ "$status" -eq 2 ] && [ "$attempt" -lt 10 ] && sleep 0.2 && continue
        [ "$status" -eq 0 ] || die "cycle $cycle: unmount failed: $(tail -2 "$work/client.log")"
        break
    done
    [ $((cycle % 10)) -eq 0 ] && open_menu
    loop=$("$testbed" replug "$work/bed" "$loop")
    if [ $((cycle % 10)) -eq 0 ]; then
        alive
        echo "$cycle $(rss_kb) $(fds) $(threads)" >>"$samples"
    fi
done
alive

# The slope of resident memory over cycles after the warm-up, in MB per 100 cycles; descriptors
# and threads from the first sample after the warm-up to the last.
awk -v warmup=$warmup -v bound="$bound" '
    $1 > warmup { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2
                  if (!first) { first = 1; fd0 = $3; th0 = $4; rss0 = $2 }
                  fd1 = $3; th1 = $4; rss1 = $2 }
    END {
        slope = (n * sxy - sx * sy) / (n * sxx - sx * sx) # kB per cycle
        per100 = slope * 100 / 1024
        printf "cycles %d  rss %.1f -> %.1f MB  growth %.3f MB per 100 cycles  fds %d -> %d  threads %d -> %d\n",
            $1, rss0 / 1024, rss1 / 1024, per100, fd0, fd1, th0, th1
        if (bound != "" && (per100 > bound || fd1 > fd0 + 2 || th1 > th0 + 2)) {
            printf "soak: over the bound of %s MB per 100 cycles, or descriptors or threads grew\n", bound
            exit 1
        }
    }' "$samples"
