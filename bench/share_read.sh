#!/usr/bin/env bash
# Reading and writing a share through Berthline's kernel mount (the mount helper, with the
# options Berthline gives it), through GVfs's FUSE folder, and through a hand-made `mount -t cifs`
# with default options: sequential read, random 4 MiB reads, a write ended by fsync, and the CPU
# time per GB read, all in one boot of the real-kernel bed (tests/support/vmbed.py) against smbd
# on the guest's loopback, each read after the caches were dropped. Each figure is the median of
# SAMPLES rounds (the paths take turns within a round, so that a slow spell of the emulated
# machine falls on all of them), with the range beside it; the ratios are of the medians to the
# hand-made mount's. Needs CI=true or BERTHLINE_TESTBED_FORCE=1, like the bed.
#
#   bench/share_read.sh [BUILD_DIR] [MIB] [SAMPLES]    (defaults: build, 256, 3)
#
# The CPU column is the whole guest's (client, FUSE daemons and smbd on the same machine), so it
# is comparable between the rows, not an absolute figure for the client alone.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != --inside ]; then
    build=$(cd "${1:-$root/build}" && pwd)
    for need in src/helper/berthline-mount-helper tests/helper/mount_helper_client \
                packaging/io.github.berthline.MountHelper.service; do
        [ -e "$build/$need" ] || { echo "build it first: cmake --build $build" >&2; exit 1; }
    done
    exec /usr/bin/python3 "$root/tests/support/vmbed.py" run --timeout 3000 -- \
        "$0" --inside "$build" "${2:-256}" "${3:-3}"
fi

build=$2
mib=$3
samples=$4
work=$(mktemp -d /srv/bench-XXXXXX)
log() { echo "share_read: $*" >&2; }

ip link set lo up
modprobe cifs
modprobe fuse || true

# The server: smbd on loopback, one share on the guest's tmpfs, the account "editor".
mkdir -p "$work"/{run,lock,state,cache,private,ncalrpc,media}
cat >"$work/smb.conf" <<CONF
[global]
interfaces = lo
bind interfaces only = yes
server min protocol = SMB2
pid directory = $work/run
lock directory = $work/lock
state directory = $work/state
cache directory = $work/cache
private dir = $work/private
ncalrpc dir = $work/ncalrpc
passdb backend = tdbsam:$work/private/passdb.tdb
log file = $work/log.%m
load printers = no
disable spoolss = yes
map to guest = Bad User
guest account = editor
[media]
path = $work/media
read only = no
# The same folder for GVfs, without a password: gio mount cannot be given one unasked.
[public]
path = $work/media
read only = no
guest ok = yes
CONF
id -u editor >/dev/null 2>&1 || useradd -m editor
id -u bench >/dev/null 2>&1 || useradd -m bench
chmod -R a+rwX "$work"
printf 'pw\npw\n' | smbpasswd -c "$work/smb.conf" -a -s editor >/dev/null
smbd -F -s "$work/smb.conf" </dev/null >"$work/smbd.log" 2>&1 &
for _ in $(seq 300); do
    (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null && break
    sleep 0.1
done
dd if=/dev/urandom of="$work/media/big.bin" bs=1M count="$mib" status=none
chmod a+rw "$work/media/big.bin"

# Berthline's mount, through the installed helper (as the package puts it).
mkdir -p /usr/libexec/berthline /etc/polkit-1/rules.d
cp "$build/src/helper/berthline-mount-helper" /usr/libexec/berthline/
cp "$build/packaging/io.github.berthline.MountHelper.service" /usr/share/dbus-1/system-services/
cp "$root/packaging/helper/io.github.berthline.MountHelper.conf" /usr/share/dbus-1/system.d/
cp "$root/packaging/helper/io.github.berthline.mount-share.policy" /usr/share/polkit-1/actions/
echo 'polkit.addRule(function(a, s) { if (a.id == "io.github.berthline.mount-share") return polkit.Result.YES; });' \
    >/etc/polkit-1/rules.d/49-berthline-bench.rules
dbus-send --system --type=method_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ReloadConfig
answer=$("$build/tests/helper/mount_helper_client" "$(id -u bench)" "$(id -g bench)" mount \
    smb://127.0.0.1/media editor pw vers=3 actimeo=1 echo_interval=10)
[ "${answer%% *}" = ok ] || { log "the helper did not mount: $answer"; exit 1; }
ours=${answer#ok }

# The hand-made mount with the defaults.
mkdir -p "$work/hand"
mount -t cifs //127.0.0.1/media "$work/hand" -o username=editor,password=pw,uid="$(id -u bench)"

# GVfs's FUSE folder, on a session of the user's own.
gvfs=
runtime=/run/user/$(id -u bench)
mkdir -p "$runtime" && chown bench: "$runtime" && chmod 700 "$runtime"
cat >"$work/gvfs-session.sh" <<'SESSION'
#!/bin/sh
export GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1
/usr/libexec/gvfsd --no-fuse >"$HOME/gvfsd.log" 2>&1 &
mkdir -p "$XDG_RUNTIME_DIR/gvfs"
/usr/libexec/gvfsd-fuse "$XDG_RUNTIME_DIR/gvfs" -f >"$HOME/gvfsd-fuse.log" 2>&1 &
sleep 2
gio mount -a smb://127.0.0.1/public </dev/null >"$HOME/gio.log" 2>&1
touch "$HOME/gvfs-up"
sleep 100000
SESSION
chmod +x "$work/gvfs-session.sh"
runuser -u bench -- env XDG_RUNTIME_DIR="$runtime" HOME=/home/bench \
    dbus-run-session -- "$work/gvfs-session.sh" </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do
    [ -e /home/bench/gvfs-up ] && break
    sleep 0.1
done
# The FUSE folder is its user's alone: not even root looks into it.
for _ in $(seq 100); do
    gvfs=$(runuser -u bench -- sh -c 'for f in "$0"/gvfs/smb-share:*; do [ -e "$f/big.bin" ] && echo "$f"; done' "$runtime")
    [ -n "$gvfs" ] && break
    sleep 0.1
done
[ -n "$gvfs" ] || log "no GVfs folder: $(ls -la /dev/fuse "$runtime/gvfs" 2>&1 | tr '\n' ' ') $(tail -n 3 /home/bench/gio.log /home/bench/gvfsd.log /home/bench/gvfsd-fuse.log 2>&1 | tr '\n' ' ')"

cpu_ticks() { awk '/^cpu /{print $2+$3+$4+$6+$7+$8}' /proc/stat; }

# MiB/s of one fio job as the user, after the caches were dropped.
fio_rate() { # folder name rw bs file extra...
    local folder=$1 name=$2 rw=$3 bs=$4 file=$5
    shift 5
    sync
    echo 3 >/proc/sys/vm/drop_caches
    local path="$folder/$file"
    # fio splits file names at ':' (GVfs's folder has them) unless they are escaped.
    runuser -u bench -- fio --name="$name" --filename="${path//:/\\:}" --rw="$rw" \
        --bs="$bs" --size="${mib}M" --ioengine=psync --output-format=json "$@" \
        >"$work/fio.json" 2>"$work/fio.err" || { log "fio $name in $folder: $(cat "$work/fio.err")"; }
    # A run that failed (GVfs's folder refuses some writes) is a "-" in the table.
    /usr/bin/python3 -c 'import json,sys
try:
    j = json.load(open(sys.argv[1]))["jobs"][0]
    print("%.1f" % ((j["read"]["bw_bytes"] or j["write"]["bw_bytes"]) / 1048576))
except (ValueError, KeyError, IndexError):
    print("-")' "$work/fio.json"
}

measure() { # label folder
    local label=$1 folder=$2 seq rnd wr before after cpu
    log "round $round: $label"
    before=$(cpu_ticks)
    seq=$(fio_rate "$folder" seq read 1M big.bin)
    after=$(cpu_ticks)
    cpu=$(/usr/bin/python3 -c "print('%.1f' % (($after - $before) / $(getconf CLK_TCK) / ($mib / 1024)))")
    rnd=$(fio_rate "$folder" rnd randread 4M big.bin --io_size=$((mib / 2))M)
    wr=$(fio_rate "$folder" wr write 1M "write-$label.bin" --end_fsync=1)
    runuser -u bench -- rm -f "$folder/write-$label.bin"
    echo "$label $seq $rnd $wr $cpu"
}

# The options each kernel mount ended up with, for the reader to compare.
log "hand-made: $(awk -v m="$work/hand" '$2 == m {print $4}' /proc/mounts)"
log "Berthline's: $(awk -v m="$ours" '$2 == m {print $4}' /proc/mounts)"

: >"$work/results.txt"
for round in $(seq "$samples"); do
    {
        measure hand "$work/hand"
        measure berthline "$ours"
        if [ -n "$gvfs" ]; then measure gvfs "$gvfs"; fi
    } >>"$work/results.txt"
done
/usr/bin/python3 - "$work/results.txt" "$mib" "$samples" <<'TABLE'
import statistics
import sys
samples = {}
for line in open(sys.argv[1]):
    fields = line.split()
    if len(fields) == 5:
        samples.setdefault(fields[0], []).append(fields[1:])
names = {"hand": "mount -t cifs, defaults", "berthline": "Berthline's mount for editing",
         "gvfs": "GVfs FUSE folder"}

def column(label, i):
    """The median and range of column i of a path's rounds; none where a round failed."""
    values = [r[i] for r in samples[label]]
    if "-" in values:
        return None
    values = [float(v) for v in values]
    return statistics.median(values), min(values), max(values)

print(f"{sys.argv[2]} MiB file, SMB 3.1.1 on the guest's loopback, caches dropped before each "
      f"run; median of {sys.argv[3]} rounds (range)")
print("| path | sequential read MiB/s | ratio | random 4 MiB reads MiB/s | ratio "
      "| write+fsync MiB/s | ratio | guest CPU s per GB read |")
print("|---|---|---|---|---|---|---|---|")
for label in samples:
    cells = []
    for i in range(3):
        mine, base = column(label, i), column("hand", i)
        cells.append("-" if not mine else f"{mine[0]:.1f} ({mine[1]:.1f}-{mine[2]:.1f})")
        cells.append("-" if not mine or not base else f"{mine[0] / base[0]:.2f}")
    cpu = column(label, 3)
    cells.append(f"{cpu[0]:.1f}" if cpu else "-")
    print(f"| {names[label]} | " + " | ".join(cells) + " |")
berthline, gvfs = column("berthline", 0), column("gvfs", 0) if "gvfs" in samples else None
if berthline and gvfs:
    print(f"Berthline's mount reads {berthline[0] / gvfs[0]:.1f}x as fast as the GVfs folder.")
TABLE

umount "$work/hand"
"$build/tests/helper/mount_helper_client" "$(id -u bench)" "$(id -g bench)" unmount "$ours" >/dev/null
