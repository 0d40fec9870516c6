#!/usr/bin/env bash
# Time from a loop drive's attachment to its volume being mounted: Berthline as the automounter
# against udiskie (automount on, no tray, no notifications), same drives, several runs each; prints
# the medians and their ratio (Berthline / udiskie). Then, with eight drives attached, counts the
# configuration writes Berthline makes while idle (IDLE seconds; the aim is none).
#
# Usage: bench/automount_vs_udiskie.sh [BUILD [RUNS [ROUNDS [IDLE]]]]
#   BUILD default build, RUNS plug-ins per block default 5, ROUNDS default 4, IDLE default 600
# Needs root and udiskie; sets up its own test bed in a temporary folder and tears it down again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-5}
rounds=${3:-4}
idle=${4:-600}
automounter=$build/bench/automounter
testbed=$repo/tests/support/testbed.sh
[ -x "$automounter" ] || { echo "automount: build it first ($automounter)" >&2; exit 1; }
command -v udiskie >/dev/null || { echo "automount: udiskie is missing (apt-get install udiskie)" >&2; exit 1; }

work=$(mktemp -d /tmp/berthline-automount-bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -- "$p" 2>/dev/null || true; done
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

# The automounter's own share of that time, from the bus: for each Mount request, the time since
# the last UDisks2 signal about that block device before it (the change that made the volume
# mountable: its properties changed, or interfaces added to it). The rest of the attach-to-mounted
# time is spent in udisksd and the kernel, the same for both programs.
reactions() {
    awk '
        function field(line, key,    i, n, parts) {
            n = split(line, parts, " ")
            for (i = 1; i <= n; i++)
                if (index(parts[i], key "=") == 1) return substr(parts[i], length(key) + 2)
            return ""
        }
        /^signal / {
            added = 0
            path = field($0, "path"); sub(/;$/, "", path)
            if ($0 ~ /member=InterfacesAdded/) { added = 1; time = field($0, "time") }
            else if (path ~ /block_devices/) last[path] = field($0, "time")
            next
        }
        added && /^   object path "/ {
            split($0, quoted, "\""); last[quoted[2]] = time; added = 0
            next
        }
        /^method call / && /interface=org.freedesktop.UDisks2.Filesystem; member=Mount/ {
            added = 0
            path = field($0, "path"); sub(/;$/, "", path)
            if (path in last) printf "%.2f\n", (field($0, "time") - last[path]) * 1000
        }' "$1"
}

# One block of RUNS plug-ins with WHO (ber or udi) as the automounter; appends the attach-to-mounted
# times to WORK/WHO.times and the reaction times to WORK/WHO.reactions.
block() {
    local who=$1 pid monitor stop
    dbus-monitor --system >"$work/$who.monitor" 2>/dev/null &
    monitor=$!
    if [ "$who" = ber ]; then
        "$automounter" "$work/config" 2>>"$work/automounter.log" >>"$work/automounter.out" &
        pid=$!
        stop=$pid
    else
        # In a session of its own, so that udiskie goes with its private session bus.
        XDG_RUNTIME_DIR=$work/run setsid dbus-run-session -- udiskie --automount --no-notify \
            --no-tray --no-file-manager --no-terminal >>"$work/udiskie.log" 2>&1 &
        pid=$!
        stop=-$pid
    fi
    pids=("$stop" "$monitor")
    sleep 4 # Berthline: past its initial scan, from now on new drives are plug-ins
    for run in $(seq 1 "$runs"); do
        local t
        t=$(time_one "$who$round$run")
        echo "$t" >>"$work/$who.times"
        echo "$who round $round run $run: $t ms" >&2
        sleep 0.5
    done
    kill -TERM -- "$stop" # not INT: background jobs of a script start with SIGINT ignored
    wait "$pid" 2>/dev/null || true
    sleep 0.2
    kill "$monitor"
    wait "$monitor" 2>/dev/null || true
    pids=()
    reactions "$work/$who.monitor" | tee -a "$work/$who.reactions" | tr '\n' ' ' |
        sed "s/^/$who round $round reactions (ms): /;s/\$/\\n/" >&2
}

# Rounds alternate which program goes first, so that a drift in the machine's load or in udisksd
# (its state grows with every loop device it has seen) weighs on both alike.
for round in $(seq 1 "$rounds"); do
    if ((round % 2)); then block ber; block udi; else block udi; block ber; fi
done

summary() {
    local times reacts
    times=$(grep -v timeout "$work/$1.times" | median)
    reacts=$(median <"$work/$1.reactions")
    echo "$times $reacts $(grep -c . "$work/$1.times") $(grep -c timeout "$work/$1.times" || true)"
}
read -r ours ours_react ours_n ours_to <<<"$(summary ber)"
read -r theirs theirs_react theirs_n theirs_to <<<"$(summary udi)"
echo "attach to mounted, Berthline: median ${ours} ms over $ours_n plug-ins ($ours_to timed out)"
echo "attach to mounted, udiskie:   median ${theirs} ms over $theirs_n plug-ins ($theirs_to timed out)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio berthline/udiskie: %.2f\n", a / b }'
echo "reaction (last UDisks2 signal to Mount request), Berthline: median ${ours_react} ms"
echo "reaction (last UDisks2 signal to Mount request), udiskie:   median ${theirs_react} ms"
awk -v a="$ours_react" -v b="$theirs_react" \
    'BEGIN { printf "reaction ratio berthline/udiskie: %.2f\n", a / b }'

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
