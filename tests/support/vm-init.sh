#!/bin/bash
# PID 1 of the real-kernel bed's guest (see vmbed.py): the machine's own root, read-only below a
# tmpfs overlay. Starts what a desktop's system has (udevd, a system bus, udisksd), then the
# agent that runs the host's commands. Anything else (smbd, nfsd, a session) the host starts
# through the agent.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
here=$(dirname "$(readlink -f "$0")")

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm
mount -t tmpfs -o mode=0755 run /run
# A fresh /tmp (the host's holds its own sockets and locks), but the host folders the bed hands
# over (berthline.keep=A:B:...: this script's tree, the test program's, the working folder) stay
# visible where they are under /tmp: a checkout or build tree there would be hidden otherwise.
mkdir -p /run/host-tmp
mount --bind /tmp /run/host-tmp
mount -t tmpfs -o mode=1777 tmp /tmp
keep=$(sed -n 's/.*berthline\.keep=\([^ ]*\).*/\1/p' /proc/cmdline)
IFS=: read -r -a kept <<<"$keep"
for path in "${kept[@]}"; do
    case "$path" in
    /tmp/?*)
        top=${path#/tmp/}
        top=${top%%/*}
        if [ -d "/run/host-tmp/$top" ] && ! mountpoint -q "/tmp/$top"; then
            mkdir -p "/tmp/$top"
            mount --bind "/run/host-tmp/$top" "/tmp/$top"
        fi
        ;;
    esac
done
mount -t tmpfs -o mode=0755 media /media
mkdir -p /run/berthline /run/dbus /run/lock /var/tmp
hostname berthline-vm
# Debian links mount.exfat to exfat-fuse when it is installed; the kernel's driver is the one to
# test (the host's bed covers FUSE). The overlay hides it from the guest only.
rm -f /sbin/mount.exfat /usr/sbin/mount.exfat
# The host's own udev rules for loop devices belong to its UDisks2 bed, not here.
rm -f /run/udev/rules.d/99-berthline-testbed.rules

log=/run/berthline
/lib/systemd/systemd-udevd --daemon >"$log/udevd.log" 2>&1
udevadm trigger --action=add --type=subsystems
udevadm trigger --action=add --type=devices
udevadm settle --timeout=60
# Opened encrypted volumes need device-mapper; nothing in this init would load it on demand.
modprobe -q -a dm_mod dm_crypt
dbus-daemon --system --fork >"$log/dbus.log" 2>&1
setsid /usr/libexec/udisks2/udisksd >"$log/udisksd.log" 2>&1 &
for _ in $(seq 300); do
    busctl --system --auto-start=no --timeout=2 call org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus NameHasOwner s org.freedesktop.UDisks2 2>/dev/null | grep -q true && break
    sleep 0.1
done

/usr/bin/python3 "$here/vm-agent.py" /dev/virtio-ports/berthline.agent >"$log/agent.log" 2>&1 &
# PID 1 reaps every orphan; when the agent ends, so does the guest.
agent=$!
while kill -0 "$agent" 2>/dev/null; do wait -n; done
sync
echo o >/proc/sysrq-trigger
