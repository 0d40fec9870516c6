#!/usr/bin/env bash
# A real UDisks2 test bed on loop devices: a private system D-Bus, udevd, polkitd (started by the
# bus) and udisksd, with disk images attached as loop drives that UDisks2 reports as external.
#
#   testbed.sh up WORK                          start the daemons, or reuse the ones WORK started
#   testbed.sh down WORK                        remove WORK's drives, stop what up started, clean up
#   testbed.sh add-disk WORK [FSTYPE:LABEL:MIB...]
#                                               GPT disk, one partition per spec (FSTYPE ext4, exfat
#                                               or none; LABEL may be empty and may hold tabs and
#                                               line feeds); prints the loop name
#   testbed.sh add-whole WORK FSTYPE LABEL MIB  filesystem on the whole device; prints the loop name
#   testbed.sh remove-disk WORK LOOPNAME        unmount, detach, delete the image
#   testbed.sh replug WORK LOOPNAME             unplug the drive and plug the same image in again
#                                               (same volumes and ids); prints the new loop name
#   testbed.sh mount WORK DEVNAME               mount through UDisks2; prints the mount point
#   testbed.sh unmount WORK DEVNAME
#   testbed.sh stop-udisks WORK | start-udisks WORK
#
# All state lives in WORK/testbed. Only loop devices this test bed attached in WORK are ever touched.
# The daemons are system-wide, so up refuses to run beside a system bus it did not start (a real
# workstation) unless CI=true or BERTHLINE_TESTBED_FORCE=1; it then reuses that bus and its daemons
# and stops only what it started itself.
set -euo pipefail

RULE_SOURCE="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/99-berthline-testbed.rules"
readonly RULE_SOURCE
readonly RULE_FILE=/run/udev/rules.d/99-berthline-testbed.rules
readonly UDISKSD=/usr/libexec/udisks2/udisksd
readonly UDISKS=org.freedesktop.UDisks2
readonly UDISKS_PATH=/org/freedesktop/UDisks2
readonly POLKIT=org.freedesktop.PolicyKit1
readonly WAIT_SECONDS=15
readonly BASIC_DATA=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7

die() {
    echo "testbed: $*" >&2
    exit 1
}

warn() { echo "testbed: $*" >&2; }

usage() {
    sed -n '5,18s/^#   //p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

# --- small tools ---------------------------------------------------------------------------------

# Polls a command every 50 ms until it succeeds or the time-out (seconds) passes.
wait_until() {
    local timeout=$1
    shift
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

pid_of_file() { if [ -r "$1" ]; then tr -dc '0-9' <"$1"; fi; }

# True when PID is alive and runs the program COMM (guards against PID reuse). A zombie counts as
# gone: daemons are reparented to PID 1, which may reap them late. Builtins only: it is polled, and
# forks are slow on a loaded machine.
pid_is() {
    local comm stat
    [ -n "$1" ] && read -r comm 2>/dev/null <"/proc/$1/comm" && [ "$comm" = "$2" ] &&
        read -r stat 2>/dev/null <"/proc/$1/stat" && stat=${stat##*) } && [ "${stat%% *}" != Z ]
}

pid_gone() { ! pid_is "$1" "$2"; }

all_gone() {
    local d
    for d in "$@"; do
        pid_gone "${d%%:*}" "${d#*:}" || return 1
    done
}

# Stops processes given as PID:COMM: SIGTERM to all, a wait, then SIGKILL; true once all are gone.
stop_pids() {
    local d alive=()
    for d in "$@"; do
        pid_is "${d%%:*}" "${d#*:}" && alive+=("$d") && kill -TERM "${d%%:*}" 2>/dev/null
    done
    [ ${#alive[@]} -gt 0 ] || return 0
    wait_until 10 all_gone "${alive[@]}" && return 0
    for d in "${alive[@]}"; do
        pid_is "${d%%:*}" "${d#*:}" && warn "${d#*:} (pid ${d%%:*}) ignores SIGTERM" &&
            kill -KILL "${d%%:*}" 2>/dev/null
    done
    wait_until 5 all_gone "${alive[@]}"
}

# Every bus query below says --auto-start=no: the bus can start udisksd and polkitd on demand, and
# merely looking must not do that.
bus_answers() {
    busctl --system --auto-start=no --timeout=2 call org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus GetId >/dev/null 2>&1
}

has_owner() {
    [ "$(busctl --system --auto-start=no --timeout=2 call org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus NameHasOwner s "$1" 2>/dev/null)" = "b true" ]
}

no_owner() { ! has_owner "$1"; }

owner_pid() {
    busctl --system --auto-start=no --timeout=2 call org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus GetConnectionUnixProcessID s "$1" 2>/dev/null | sed -n 's/^u //p'
}

udisks_objects() { busctl --system --auto-start=no --timeout=5 tree --list "$UDISKS" 2>/dev/null; }

settle() { udevadm settle --timeout="$WAIT_SECONDS" 2>/dev/null || true; }

allowed_beside_foreign_bus() { [ "${CI:-}" = true ] || [ "${BERTHLINE_TESTBED_FORCE:-}" = 1 ]; }

# --- state ---------------------------------------------------------------------------------------

set_work() {
    [ -n "${1:-}" ] || usage
    mkdir -p "$1"
    WORK=$(cd "$1" && pwd)
    STATE="$WORK/testbed"
    mkdir -p "$STATE/images"
    touch "$STATE/loops"
}

# Serialises commands on one WORK. Daemons never inherit fd 9 (see close_inherited_fds).
lock_work() {
    exec 9>>"$STATE/lock"
    flock -w 300 9 || die "another testbed.sh command on $WORK did not finish in 300 s"
}

# Remembers something up created, so that down removes exactly that.
note_created() { grep -qxF "$1" "$STATE/created" 2>/dev/null || echo "$1" >>"$STATE/created"; }
was_created() { grep -qxF "$1" "$STATE/created" 2>/dev/null; }

record_loop() { printf '%s\t%s\n' "$1" "$2" >>"$STATE/loops"; }
forget_loop() {
    local rest
    rest=$(awk -F'\t' -v l="$1" '$1 != l' "$STATE/loops")
    printf '%s' "${rest:+$rest$'\n'}" >"$STATE/loops"
}
image_of() { awk -F'\t' -v l="$1" '$1 == l { print $2; exit }' "$STATE/loops"; }

# True while LOOP is still attached to IMAGE (the kernel reuses loop numbers).
loop_backs() {
    local file
    file=$(losetup -n -O BACK-FILE "/dev/$1" 2>/dev/null | sed 's/[[:space:]]*$//') || return 1
    [ "${file% (deleted)}" = "$2" ]
}

# A loop attached without partition scanning keeps its partitions after it is detached, also when
# the detach happened later, once the last user closed it. Such partitions are stale: a new image on
# that loop would find them in the way, with the old geometry.
drop_stale_partitions() {
    local part disk
    for part in /sys/block/loop*/loop*p*; do
        [ -e "$part" ] || continue
        disk=${part%/*}
        [ -e "$disk/loop/backing_file" ] && continue
        delpart "/dev/${disk##*/}" "${part##*p}" 2>/dev/null || warn "cannot drop stale partition ${part##*/}"
    done
    return 0
}

loop_free() { [ ! -e "/sys/block/$1/loop/backing_file" ]; }

require_own_device() {
    [[ "$1" =~ ^(loop[0-9]+)(p[0-9]+)?$ ]] || die "$1 is not a loop device name (loopN or loopNpM)"
    [ -n "$(image_of "${BASH_REMATCH[1]}")" ] || die "$1 does not belong to a drive of this test bed ($WORK)"
}

# --- daemons -------------------------------------------------------------------------------------

# Daemons must not keep the caller's other open files: an inherited pipe would keep whoever reads it
# (a test runner collecting output) waiting for as long as the daemon lives. Keeps fd KEEP, if given.
close_inherited_fds() {
    local fd
    for fd in /proc/self/fd/*; do
        fd=${fd##*/}
        if [ "$fd" -gt 2 ] && [ "$fd" != "${1:-}" ]; then
            eval "exec $fd>&-" 2>/dev/null || true
        fi
    done
}

start_bus() {
    local pid
    pid=$(pid_of_file "$STATE/dbus.pid")
    if pid_is "$pid" dbus-daemon; then
        bus_answers && return
        stop_pids "$pid:dbus-daemon" # ours, but hung
    fi
    rm -f "$STATE/dbus.pid"
    if bus_answers; then
        allowed_beside_foreign_bus || die "a system D-Bus that this test bed did not start is running" \
            "(a real workstation?); refusing to touch its daemons. Set CI=true or" \
            "BERTHLINE_TESTBED_FORCE=1 to use it anyway."
        return
    fi
    # A bus that died without cleaning up leaves these behind, and dbus-daemon refuses to start then.
    rm -f /run/dbus/pid /run/dbus/system_bus_socket
    mkdir -p /run/dbus
    (
        close_inherited_fds 3
        exec dbus-daemon --system --fork --print-pid=3
    ) 3>"$STATE/dbus.pid" </dev/null >>"$STATE/dbus.log" 2>&1 ||
        die "dbus-daemon --system failed to start (see $STATE/dbus.log)"
    wait_until 5 bus_answers || die "the system bus started but does not answer"
}

udevd_binary() {
    local f
    for f in /lib/systemd/systemd-udevd /usr/lib/systemd/systemd-udevd; do
        [ -x "$f" ] && echo "$f" && return
    done
    die "systemd-udevd not found (apt-get install udev)"
}

live_process() { ps -eo stat=,comm= | awk -v c="$1" '$2 == c && $1 !~ /^Z/ { found = 1 } END { exit !found }'; }

# The main udevd process: the live systemd-udevd whose parent is not a udevd itself.
udevd_main_pid() {
    ps -eo pid=,ppid=,stat=,comm= | awk '
        $3 !~ /^Z/ { comm[$1] = $4; parent[$1] = $2 }
        END { for (p in comm) if (comm[p] == "systemd-udevd" && comm[parent[p]] != "systemd-udevd") print p }' |
        head -n 1
}

# Prints "started" when this call started udevd.
start_udevd() {
    pid_is "$(pid_of_file "$STATE/udevd.pid")" systemd-udevd && return
    rm -f "$STATE/udevd.pid"
    [ -z "$(udevd_main_pid)" ] || return 0 # someone else's udevd: use it, never stop it
    [ -d /run/udev ] || note_created "dir /run/udev"
    local udevd
    udevd=$(udevd_binary)
    (
        close_inherited_fds
        exec "$udevd" --daemon
    ) </dev/null >>"$STATE/udevd.log" 2>&1 ||
        die "systemd-udevd --daemon failed (see $STATE/udevd.log)"
    wait_until 5 udevadm control --ping 2>/dev/null || die "systemd-udevd does not answer"
    udevd_main_pid >"$STATE/udevd.pid"
    echo started
}

# Installs the loop rule and makes udev apply it to the devices that exist already.
install_rule() {
    local fresh_udevd=$1
    [ -r "$RULE_SOURCE" ] || die "missing $RULE_SOURCE"
    local changed=no
    if [ ! -e "$RULE_FILE" ]; then
        mkdir -p "$(dirname "$RULE_FILE")"
        install -m 0644 "$RULE_SOURCE" "$RULE_FILE"
        note_created "rule $RULE_FILE"
        changed=yes
    elif was_created "rule $RULE_FILE" && ! cmp -s "$RULE_SOURCE" "$RULE_FILE"; then
        install -m 0644 "$RULE_SOURCE" "$RULE_FILE"
        changed=yes
    fi
    udevadm control --reload
    # UDisks2 reads only block devices from udev; replaying the machine's other devices (network
    # interfaces among them) would cost time and touch things the test bed has no business with.
    if [ "$fresh_udevd" = started ]; then
        udevadm trigger --settle --subsystem-match=block --action=add
    elif [ "$changed" = yes ]; then
        udevadm trigger --settle --subsystem-match=block --action=change
    fi
}

# mount(8) runs /sbin/mount.<type>. Debian's exfat-fuse installs only /sbin/mount.exfat-fuse and
# leaves plain "exfat" to the kernel driver, which this kernel lacks; a link makes UDisks2's exFAT
# mounts go through FUSE. Kernels with their own exFAT driver are left alone.
link_exfat_helper() {
    grep -qw exfat /proc/filesystems && return
    modprobe -n -q exfat 2>/dev/null && return
    [ -e /sbin/mount.exfat ] && return
    [ -x /sbin/mount.exfat-fuse ] || die "this kernel has no exFAT driver and exfat-fuse is missing" \
        "(apt-get install exfat-fuse)"
    ln -s mount.exfat-fuse /sbin/mount.exfat
    note_created "link /sbin/mount.exfat"
}

# Directories that udevd and udisksd create: removed at down when they did not exist before.
note_daemon_dirs() {
    local dir
    for dir in /run/udev /run/udisks2 /media/root; do
        [ -d "$dir" ] || note_created "dir $dir"
    done
}

launch_udisksd() {
    note_daemon_dirs
    # A session of its own, so that the caller's process group (a test being killed) cannot take the
    # daemon down with it.
    (
        close_inherited_fds
        exec setsid "$UDISKSD"
    ) </dev/null >>"$STATE/udisksd.log" 2>&1 &
    wait_until "$WAIT_SECONDS" has_owner "$UDISKS" ||
        die "udisksd did not take $UDISKS within $WAIT_SECONDS s (see $STATE/udisksd.log)"
    owner_pid "$UDISKS" >"$STATE/udisksd.pid"
}

start_udisksd() {
    if has_owner "$UDISKS"; then
        # Ours, or started on demand by our bus: either way it may be stopped later. On a bus that
        # is not ours, a udisksd is left running at down even if a test restarted it meanwhile.
        if [ -e "$STATE/dbus.pid" ]; then
            owner_pid "$UDISKS" >"$STATE/udisksd.pid"
        else
            touch "$STATE/udisksd.found"
        fi
        return 0
    fi
    launch_udisksd
}

stop_udisksd() {
    has_owner "$UDISKS" || return 0
    local pid
    pid=$(owner_pid "$UDISKS")
    # On a bus we did not start, only the udisksd we launched ourselves is ours to stop.
    if [ ! -e "$STATE/dbus.pid" ] && [ "$pid" != "$(pid_of_file "$STATE/udisksd.pid")" ]; then
        allowed_beside_foreign_bus || die "udisksd (pid $pid) was not started by this test bed"
    fi
    stop_pids "$pid:udisksd" || { warn "udisksd (pid $pid) does not stop"; return 1; }
    wait_until 5 no_owner "$UDISKS" || {
        warn "$UDISKS still has an owner"
        return 1
    }
}

# --- drives --------------------------------------------------------------------------------------

parse_size() {
    [[ "$1" =~ ^[1-9][0-9]*$ ]] || die "size '$1' is not a positive number of MiB"
}

check_fstype() {
    case "$1" in
    ext4 | exfat | none) ;;
    *) die "file system '$1' is not one of ext4, exfat, none" ;;
    esac
}

# Writes a file system into FILE (a whole image, or a partition-sized scratch file).
make_fs() {
    local fstype=$1 label=$2 file=$3
    case "$fstype" in
    ext4) mkfs.ext4 -q -F ${label:+-L "$label"} "$file" >&2 ;;
    exfat) mkfs.exfat ${label:+-L "$label"} "$file" >/dev/null ;;
    none) ;;
    esac || die "mkfs.$fstype ${label:+-L '$label' }failed"
}

new_image() {
    local mib=$1 img
    img=$(mktemp "$STATE/images/disk-XXXXXX.img")
    truncate -s "${mib}M" "$img"
    echo "$img"
}

# Attaches IMAGE through UDisks2 and prints the loop name. Partition scanning is off on purpose: see
# the udev rule next to this script. (udisksctl loop-setup cannot ask for that; the D-Bus call can.)
attach_image() {
    local img=$1 fd out
    exec {fd}<>"$img"
    out=$(gdbus call --system --dest "$UDISKS" --object-path "$UDISKS_PATH/Manager" \
        --method "$UDISKS.Manager.LoopSetup" "$fd" \
        "{'no-part-scan': <true>, 'auth.no_user_interaction': <true>}" 2>&1) || {
        exec {fd}>&-
        die "UDisks2 LoopSetup of $img failed: $out"
    }
    exec {fd}>&-
    [[ "$out" =~ block_devices/(loop[0-9]+)\' ]] || die "unexpected LoopSetup answer: $out"
    echo "${BASH_REMATCH[1]}"
}

partition_count() {
    local parts=(/sys/block/"$1"/"$1"p*)
    [ -e "${parts[0]}" ] && echo "${#parts[@]}" || echo 0
}

has_partitions() { [ "$(partition_count "$1")" -ge "$2" ]; }

# The udev rule adds the partitions; adding them here as well covers a slow or missing udev run.
add_partitions() {
    local loop=$1 count=$2
    [ "$count" -gt 0 ] || return 0
    partx -a "/dev/$loop" 2>/dev/null || true
    settle
    wait_until "$WAIT_SECONDS" has_partitions "$loop" "$count"
}

# True when UDisks2 shows the block object with the expected content (FSTYPE none: merely present).
udisks_shows() {
    local dev=$1 fstype=$2 label=$3 obj="$UDISKS_PATH/block_devices/$1"
    if [ "$fstype" = none ]; then
        busctl --system --auto-start=no --timeout=5 get-property "$UDISKS" "$obj" "$UDISKS.Block" \
            Device >/dev/null 2>&1
        return
    fi
    local got
    got=$(busctl --system --auto-start=no --timeout=5 get-property "$UDISKS" "$obj" "$UDISKS.Block" \
        IdUsage IdType IdLabel 2>/dev/null) || return 1
    [ "$got" = "$(printf 's "%s"\n' filesystem "$fstype" "$(busctl_escaped "$label")")" ]
}

# A string as busctl prints it: C escapes for backslash, double quote, tab and line feed (labels
# of the test bed hold no other control characters).
busctl_escaped() {
    local s=${1//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//$'\t'/\\t}
    printf '%s' "${s//$'\n'/\\n}"
}

# Through UDisks2 while it runs (so that it forgets the mount), forced if busy; else directly.
unmount_quietly() {
    local dev=$1 target=$2
    if has_owner "$UDISKS"; then
        udisksctl unmount --no-user-interaction -b "$dev" >/dev/null 2>&1 ||
            udisksctl unmount --no-user-interaction -f -b "$dev" >/dev/null 2>&1
    else
        umount "$target" 2>/dev/null || umount -l "$target"
    fi
}

# Removes a drive of this test bed: unmounts, drops its partitions, detaches, deletes the image.
# Best effort; fails when the loop could not be freed.
remove_drive() {
    local loop=$1 img=$2 keep=${3:-} ok=0 dev target
    if loop_backs "$loop" "$img"; then
        for dev in "/dev/$loop" /dev/"$loop"p*; do
            [ -b "$dev" ] || continue
            while target=$(findmnt -n -o TARGET -S "$dev" | head -n 1) && [ -n "$target" ]; do
                unmount_quietly "$dev" "$target" || {
                    warn "cannot unmount $target ($dev)"
                    ok=1
                    break
                }
            done
        done
        partx -d "/dev/$loop" >/dev/null 2>&1 || true
        if has_owner "$UDISKS"; then
            udisksctl loop-delete --no-user-interaction -b "/dev/$loop" >/dev/null 2>&1 ||
                losetup -d "/dev/$loop" || ok=1
        else
            losetup -d "/dev/$loop" || ok=1
        fi
        settle
        if ! wait_until 5 loop_free "$loop"; then
            warn "$loop is still attached (something holds it open); it is freed when that closes"
            ok=1
        fi
    fi
    drop_stale_partitions
    [ "$keep" = keep-image ] || rm -f "$img"
    forget_loop "$loop"
    return $ok
}

# True once UDisks2 shows LOOP with no medium and no partitions (loop devices themselves persist).
udisks_forgot() {
    local loop=$1 size
    ! udisks_objects | grep -q "/block_devices/${loop}p[0-9]*$" || return 1
    size=$(busctl --system --auto-start=no get-property "$UDISKS" "$UDISKS_PATH/block_devices/$loop" \
        "$UDISKS.Block" Size 2>/dev/null) || return 0
    [ "$size" = "t 0" ]
}

# --- commands ------------------------------------------------------------------------------------

cmd_up() {
    [ "$(id -u)" -eq 0 ] || die "needs root (loop devices, system daemons)"
    local tool
    for tool in dbus-daemon busctl gdbus udevadm udisksctl sfdisk partx delpart losetup findmnt \
        mkfs.ext4 mkfs.exfat "$UDISKSD"; do
        command -v "$tool" >/dev/null || die "$tool is missing (see scripts/deps.sh)"
    done
    start_bus
    # On our own bus, udisksd may also be started on demand by the bus, not only by us.
    [ ! -e "$STATE/dbus.pid" ] || note_daemon_dirs
    local udevd
    udevd=$(start_udevd)
    drop_stale_partitions
    install_rule "$udevd"
    link_exfat_helper
    start_udisksd
}

cmd_down() {
    # Best effort: every step runs whatever failed before it.
    set +e
    local status=0 loop img pid
    while IFS=$'\t' read -r loop img; do
        [ -n "$loop" ] || continue
        remove_drive "$loop" "$img" || status=1
    done < <(cat "$STATE/loops")
    # Images whose record was lost (a command killed half-way): free their loops as well.
    for img in "$STATE"/images/*.img; do
        [ -e "$img" ] || continue
        for loop in $(losetup -n -O NAME -j "$img" 2>/dev/null); do
            remove_drive "${loop#/dev/}" "$img" || status=1
        done
        rm -f "$img"
    done

    # The daemons this test bed started, stopped together (each takes a while to exit).
    local daemons=()
    if [ -e "$STATE/dbus.pid" ]; then
        # On our bus, udisksd and polkitd are ours, whoever started them (the bus starts both on
        # demand).
        has_owner "$UDISKS" && daemons+=("$(owner_pid "$UDISKS"):udisksd")
        has_owner "$POLKIT" && daemons+=("$(owner_pid "$POLKIT"):polkitd")
        daemons+=("$(pid_of_file "$STATE/dbus.pid"):dbus-daemon")
    elif [ ! -e "$STATE/udisksd.found" ] && pid_is "$(pid_of_file "$STATE/udisksd.pid")" udisksd; then
        daemons+=("$(pid_of_file "$STATE/udisksd.pid"):udisksd")
    fi
    if was_created "rule $RULE_FILE"; then
        rm -f "$RULE_FILE"
        udevadm control --reload 2>/dev/null
    fi
    pid=$(pid_of_file "$STATE/udevd.pid")
    pid_is "$pid" systemd-udevd && daemons+=("$pid:systemd-udevd")
    stop_pids "${daemons[@]}" || status=1
    [ -e "$STATE/dbus.pid" ] && rm -f /run/dbus/pid /run/dbus/system_bus_socket "$STATE/dbus.pid"

    drop_stale_partitions
    # Loops that were held open are freed now that udisksd is gone.
    for loop in $(losetup -n -O NAME 2>/dev/null | sed 's|/dev/||'); do
        case "$(losetup -n -O BACK-FILE "/dev/$loop" 2>/dev/null)" in
        "$STATE"/images/*) warn "$loop still attached to a test bed image"; status=1 ;;
        esac
    done

    was_created "link /sbin/mount.exfat" && [ -L /sbin/mount.exfat ] && rm -f /sbin/mount.exfat
    was_created "dir /run/udev" && ! pid_is "$(udevd_main_pid)" systemd-udevd && rm -rf /run/udev
    was_created "dir /run/udisks2" && ! live_process udisksd && rm -rf /run/udisks2
    if was_created "dir /media/root" && [ -d /media/root ]; then
        rmdir /media/root 2>/dev/null || warn "/media/root is not empty"
    fi
    rm -rf "$STATE"
    return $status
}

cmd_add_disk() {
    local specs=("$@") spec fstype label mib total=2 i=0
    for spec in "${specs[@]}"; do
        [[ "$spec" == *:*:* ]] || die "partition '$spec' is not FSTYPE:LABEL:SIZE_MIB"
        fstype=${spec%%:*}
        mib=${spec##*:}
        check_fstype "$fstype"
        parse_size "$mib"
        total=$((total + mib))
    done
    has_owner "$UDISKS" || die "udisksd is not running (testbed.sh up / start-udisks)"

    # GPT plus one partition per spec; 1 MiB before the first partition and 1 MiB slack at the end
    # for the backup table. sfdisk rather than sgdisk: sgdisk sleeps a second after every write.
    # Partitions start on whole MiB, as partitioning tools place them, even on tiny disks.
    local img table=$'label: gpt\n' at=1
    img=$(new_image "$total")
    for spec in "${specs[@]}"; do
        # Linux filesystem data, or Microsoft basic data for exFAT as other systems expect.
        table+="start=${at}MiB, size=${spec##*:}MiB, type="
        table+="$([ "${spec%%:*}" = exfat ] && echo "$BASIC_DATA" || echo L)"$'\n'
        at=$((at + ${spec##*:}))
    done
    printf '%s' "$table" | sfdisk --quiet "$img" >&2 || {
        rm -f "$img"
        die "sfdisk failed on $img"
    }

    # Each file system is made in a scratch file and copied into its place, so that no temporary
    # loop device (and no half-made drive) ever shows up in UDisks2 while tests watch it.
    local nr start sectors scratch="$img.part"
    i=0
    while read -r nr start sectors; do
        spec=${specs[i]}
        i=$((i + 1))
        [ "$nr" -eq "$i" ] || die "unexpected partition $nr in $img"
        fstype=${spec%%:*}
        [ "$fstype" = none ] && continue
        label=${spec#*:}
        label=${label%:*}
        truncate -s $((sectors * 512)) "$scratch"
        make_fs "$fstype" "$label" "$scratch"
        dd if="$scratch" of="$img" bs=1M seek=$((start * 512)) oflag=seek_bytes conv=notrunc,sparse status=none
        rm -f "$scratch"
    done < <(partx -g -r -o NR,START,SECTORS "$img" 2>/dev/null)
    [ "$i" -eq "${#specs[@]}" ] || die "partition table of $img has $i partitions, not ${#specs[@]}"

    local loop
    drop_stale_partitions
    loop=$(attach_image "$img")
    record_loop "$loop" "$img"
    add_partitions "$loop" "${#specs[@]}" || {
        remove_drive "$loop" "$img" || true
        die "$loop: the kernel shows $(partition_count "$loop") of ${#specs[@]} partitions"
    }
    i=0
    for spec in "${specs[@]}"; do
        i=$((i + 1))
        label=${spec#*:}
        label=${label%:*}
        if ! wait_until "$WAIT_SECONDS" udisks_shows "${loop}p$i" "${spec%%:*}" "$label"; then
            remove_drive "$loop" "$img" || true
            die "UDisks2 did not show ${loop}p$i as ${spec%%:*} '$label' within $WAIT_SECONDS s"
        fi
    done
    echo "$loop"
}

cmd_add_whole() {
    [ $# -eq 3 ] || usage
    local fstype=$1 label=$2 mib=$3 img loop
    check_fstype "$fstype"
    parse_size "$mib"
    has_owner "$UDISKS" || die "udisksd is not running (testbed.sh up / start-udisks)"
    img=$(new_image "$mib")
    make_fs "$fstype" "$label" "$img"
    drop_stale_partitions
    loop=$(attach_image "$img")
    record_loop "$loop" "$img"
    settle
    if ! wait_until "$WAIT_SECONDS" udisks_shows "$loop" "$fstype" "$label"; then
        remove_drive "$loop" "$img" || true
        die "UDisks2 did not show $loop as $fstype '$label' within $WAIT_SECONDS s"
    fi
    echo "$loop"
}

cmd_remove_disk() {
    [ $# -eq 1 ] || usage
    local loop=$1 img
    [[ "$loop" =~ ^loop[0-9]+$ ]] || die "$loop is not a loop device name"
    img=$(image_of "$loop")
    [ -n "$img" ] || die "$loop is not a drive of this test bed ($WORK)"
    remove_drive "$loop" "$img" || die "could not free $loop"
    if has_owner "$UDISKS"; then
        wait_until "$WAIT_SECONDS" udisks_forgot "$loop" || die "UDisks2 still lists $loop or its partitions"
    fi
}

cmd_replug() {
    [ $# -eq 1 ] || usage
    local loop=$1 img count i types=() labels=() new
    [[ "$loop" =~ ^loop[0-9]+$ ]] || die "$loop is not a loop device name"
    img=$(image_of "$loop")
    [ -n "$img" ] || die "$loop is not a drive of this test bed ($WORK)"
    count=$(partition_count "$loop")
    for i in $(seq 1 "$count"); do
        types+=("$(blkid -o value -s TYPE "/dev/${loop}p$i" 2>/dev/null || echo none)")
        labels+=("$(blkid -o value -s LABEL "/dev/${loop}p$i" 2>/dev/null || true)")
    done
    remove_drive "$loop" "$img" keep-image || die "could not free $loop"
    wait_until "$WAIT_SECONDS" udisks_forgot "$loop" || die "UDisks2 still lists $loop or its partitions"
    drop_stale_partitions
    new=$(attach_image "$img")
    record_loop "$new" "$img"
    add_partitions "$new" "$count" || die "$new: the kernel shows $(partition_count "$new") of $count partitions"
    for i in $(seq 1 "$count"); do
        wait_until "$WAIT_SECONDS" udisks_shows "${new}p$i" "${types[i - 1]}" "${labels[i - 1]}" ||
            die "UDisks2 did not show ${new}p$i again within $WAIT_SECONDS s"
    done
    echo "$new"
}

cmd_mount() {
    [ $# -eq 1 ] || usage
    require_own_device "$1"
    local out target
    out=$(udisksctl mount --no-user-interaction -b "/dev/$1" 2>&1) || die "mounting $1 failed: $out"
    target=$(findmnt -n -o TARGET -S "/dev/$1" | head -n 1)
    [ -n "$target" ] || die "UDisks2 reported '$out' but $1 is not mounted"
    echo "$target"
}

cmd_unmount() {
    [ $# -eq 1 ] || usage
    require_own_device "$1"
    local out
    out=$(udisksctl unmount --no-user-interaction -b "/dev/$1" 2>&1) || die "unmounting $1 failed: $out"
}

cmd_start_udisks() {
    bus_answers || die "the system bus is not running (testbed.sh up)"
    has_owner "$UDISKS" || launch_udisksd
}

main() {
    [ $# -ge 2 ] || usage
    local cmd=$1
    # Nothing to tear down for a folder that never held a test bed; don't create one just for that.
    [ "$cmd" != down ] || [ -d "$2/testbed" ] || exit 0
    set_work "$2"
    shift 2
    lock_work
    case "$cmd" in
    up) [ $# -eq 0 ] || usage; cmd_up ;;
    down) [ $# -eq 0 ] || usage; cmd_down ;;
    add-disk) cmd_add_disk "$@" ;;
    add-whole) cmd_add_whole "$@" ;;
    remove-disk) cmd_remove_disk "$@" ;;
    replug) cmd_replug "$@" ;;
    mount) cmd_mount "$@" ;;
    unmount) cmd_unmount "$@" ;;
    stop-udisks) [ $# -eq 0 ] || usage; stop_udisksd || die "could not stop udisksd" ;;
    start-udisks) [ $# -eq 0 ] || usage; cmd_start_udisks ;;
    *) usage ;;
    esac
}

main "$@"
