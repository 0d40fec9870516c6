#!/usr/bin/env bash
# What the tray application costs while nothing happens, side by side with udiskie's tray: eight
# loop drives attached (all mounted), two projects configured, no shares. For each program, in a
# private desktop of its own (Xvfb, trayer as the tray host, a private session bus): resident
# memory SETTLE seconds after the start, then CPU time and wake-ups (context switches of all its
# threads: each is the process waking up or being woken) during IDLE seconds.
#
# Usage: bench/idle_tray.sh [BUILD [SETTLE [IDLE]]]    (defaults: build 60 60)
# Needs root, Xvfb, trayer and udiskie; sets up its own test bed in a temporary folder and tears
# it down again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
settle=${2:-60}
idle=${3:-60}
berthline=$build/src/app/berthline
testbed=$repo/tests/support/testbed.sh
drives=8

die() {
    echo "idle_tray: $*" >&2
    exit 1
}
[ -x "$berthline" ] || die "build it first ($berthline)"
for tool in Xvfb trayer udiskie dbus-daemon; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done

work=$(mktemp -d /tmp/berthline-idle-bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -- "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # Anything the desktops' services left mounted in the work folder.
    findmnt -rn -o TARGET | grep "^$work" | xargs -r -n1 umount -l 2>/dev/null || true
    "$testbed" down "$work/bed" >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/bed"
"$testbed" up "$work/bed" >/dev/null
for i in $(seq 1 $drives); do
    dev=$("$testbed" add-disk "$work/bed" "ext4:Idle$i:16")
    "$testbed" mount "$work/bed" "${dev}p1" >/dev/null
done

# Two projects of four drives each, by the ids the list gives.
mapfile -t ids < <("$berthline" --list | awk -F'\t' '$1 ~ /^Idle/ {print $6}')
[ "${#ids[@]}" -eq $drives ] || die "expected $drives drives in the list, found ${#ids[@]}"
config=$work/home/.config/Berthline
mkdir -p "$config"
quoted() { local out="" id; for id in "$@"; do out+="${out:+, }\"$id\""; done; echo "$out"; }
cat >"$config/config.json" <<EOF
{
    "defaultPolicy": "mountNormally",
    "projects": [
        {"id": "6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "name": "Feature",
         "driveIDs": [$(quoted "${ids[@]:0:4}")]},
        {"id": "6BA7B811-9DAD-11D1-80B4-00C04FD430C8", "name": "Trailer",
         "driveIDs": [$(quoted "${ids[@]:4:4}")]}
    ]
}
EOF

# Sum of a process's threads' counters: CPU ticks (utime + stime) and context switches.
ticks() { awk '{t += $14 + $15} END {print t}' /proc/"$1"/task/*/stat; }
switches() {
    cat /proc/"$1"/task/*/status |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s}'
}
rss_kb() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status; }

# measure NAME COMMAND...: runs COMMAND in a private desktop and prints one result line.
measure() {
    local name=$1 display=$2
    shift 2
    local run=$work/$name
    mkdir -p "$run/runtime"
    chmod 700 "$run/runtime"
    (
        export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$run/runtime
        export DISPLAY=:$display GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 GVFS_DISABLE_FUSE=1
        exec dbus-run-session -- bash -c '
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
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || die "$name ended early: $(tail -3 "$run/out")"
    local rss t0 s0 t1 s1 hz
    rss=$(rss_kb "$pid")
    t0=$(ticks "$pid")
    s0=$(switches "$pid")
    sleep "$idle"
    t1=$(ticks "$pid")
    s1=$(switches "$pid")
    hz=$(getconf CLK_TCK)
    printf '%-10s rss %6.1f MB   cpu %6.0f ms   wake-ups %5d in %d s\n' "$name" \
        "$(echo "$rss / 1024" | bc -l)" "$(echo "($t1 - $t0) * 1000 / $hz" | bc -l)" \
        $((s1 - s0)) "$idle"
    kill "$pid" 2>/dev/null || true
}

echo "idle after ${settle} s, ${drives} drives mounted, 2 projects, no shares"
measure berthline 91 "$berthline" --background
measure udiskie 92 udiskie --tray --no-notify --no-automount
