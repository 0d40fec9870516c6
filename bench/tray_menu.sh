#!/usr/bin/env bash
# How fast the tray menu opens, side by side with udiskie's tray menu: 16 loop drives attached
# (8 of them mounted), 5 projects configured. For each program, in a private desktop of its own
# (Xvfb, trayer as the tray host, a private session bus): RUNS presses on its tray icon through
# XTest, each timed until the X server maps the menu's window (bench/menu_open_timer.cpp); prints
# the first, the median and the slowest opening.
#
# Usage: bench/tray_menu.sh [BUILD [RUNS]]    (defaults: build 20)
# Needs root, Xvfb, trayer and udiskie; sets up its own test bed in a temporary folder and tears
# it down again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-20}
berthline=$build/src/app/berthline
timer=$build/bench/menu_open_timer
testbed=$repo/tests/support/testbed.sh
drives=16

die() {
    echo "tray_menu: $*" >&2
    exit 1
}
[ -x "$berthline" ] || die "build it first ($berthline)"
[ -x "$timer" ] || die "build it first ($timer; needs libxcb-xtest0-dev)"
for tool in Xvfb trayer udiskie dbus-daemon; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done

work=$(mktemp -d /tmp/berthline-menu-bench.XXXXXX)
pids=()
cleanup() {
    # Each desktop is a process group of its own (X server, tray host, bus and what the bus
    # started): stopped as a whole.
    for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    findmnt -rn -o TARGET | grep "^$work" | xargs -r -n1 umount -l 2>/dev/null || true
    "$testbed" down "$work/bed" >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/bed"
"$testbed" up "$work/bed" >/dev/null
for i in $(seq -w 1 $drives); do
    dev=$("$testbed" add-disk "$work/bed" "ext4:Menu$i:16")
    if [ $((10#$i % 2)) -eq 0 ]; then "$testbed" mount "$work/bed" "${dev}p1" >/dev/null; fi
done

# Five projects of three drives each, by the ids the list gives; the last drive in none.
mapfile -t ids < <("$berthline" --list | awk -F'\t' '$1 ~ /^Menu/ {print $6}')
[ "${#ids[@]}" -eq $drives ] || die "expected $drives drives in the list, found ${#ids[@]}"
config=$work/home/.config/Berthline
mkdir -p "$config"
quoted() { local out="" id; for id in "$@"; do out+="${out:+, }\"$id\""; done; echo "$out"; }
projects=""
for p in 0 1 2 3 4; do
    projects+="${projects:+,}
        {\"id\": \"6BA7B81$p-9DAD-11D1-80B4-00C04FD430C8\", \"name\": \"Project $p\",
         \"driveIDs\": [$(quoted "${ids[@]:$((p * 3)):3}")]}"
done
cat >"$config/config.json" <<JSON
{
    "defaultPolicy": "dontAutoMount",
    "menuLayout": "grouped",
    "projects": [$projects
    ]
}
JSON

# measure NAME DISPLAY COMMAND...: runs COMMAND in a private desktop, times its menu.
measure() {
    local name=$1 display=$2
    shift 2
    local run=$work/$name
    mkdir -p "$run/runtime"
    chmod 700 "$run/runtime"
    (
        export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$run/runtime
        export DISPLAY=:$display GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 GVFS_DISABLE_FUSE=1
        exec setsid dbus-run-session -- bash -c '
            Xvfb "$DISPLAY" -screen 0 1024x640x24 -nolisten tcp 2>/dev/null &
            sleep 1
            trayer --edge top --align right --widthtype request --height 24 2>/dev/null &
            sleep 1
            "$@" >"'"$run"'/out" 2>&1 &
            echo $! >"'"$run"'/pid"
            wait' bash "$@"
    ) &
    pids+=($!)
    local pid=""
    for _ in $(seq 1 50); do
        [ -s "$run/pid" ] && pid=$(cat "$run/pid") && break
        sleep 0.2
    done
    [ -n "$pid" ] || die "$name did not start"
    sleep 5 # the icon is embedded and the drives are known
    kill -0 "$pid" 2>/dev/null || die "$name ended early: $(tail -3 "$run/out")"
    local result
    result=$(DISPLAY=:$display "$timer" "$runs") || die "$name: no result"
    printf '%-10s %s (ms from the press to the menu on screen)\n' "$name" "$result"
    kill -- "-${pids[-1]}" 2>/dev/null || true
}

echo "tray menu, $drives drives (8 mounted), 5 projects, grouped"
measure berthline 93 "$berthline" --background
measure udiskie 94 udiskie --tray --no-notify --no-automount
