#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Berthline need, and only those
# that are missing. Usage: scripts/deps.sh run|test
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libglib2.0-dev
       libxcb1-dev libxcb-keysyms1-dev x11proto-dev desktop-file-utils libsecret-1-dev)
# qt6-wayland: the Qt platform plugin of a Wayland session (without it Qt falls back to XWayland).
runtime=(udisks2 lsof gvfs gvfs-backends libqt6svg6 adwaita-icon-theme qt6-wayland)
# The real desktops of the gui tests: GNOME Shell (gjs runs its notification service and the
# test's own Gtk window), KDE Plasma 5 (qtwayland5: Plasma's own Wayland plugin).
testing=(udev dbus polkitd exfatprogs exfat-fuse e2fsprogs gdisk util-linux fdisk
         libblockdev-mdraid2 python3-dbusmock samba smbclient gvfs-fuse hyperfine
         libclang-rt-14-dev clang clang-format nfs-ganesha nfs-ganesha-vfs rpcbind xvfb xdotool
         librsvg2-bin libglib2.0-bin trayer imagemagick appstream man-db libxcb-xtest0-dev
         python3-pyatspi xdg-utils sway waybar grim xfce4-panel xfwm4 qt6-wayland
         x11-utils gnome-keyring
         # The real GNOME Shell and KDE Plasma desktops of the tray tests.
         gnome-shell gnome-shell-extension-appindicator gjs
         plasma-workspace plasma-desktop kwin-x11 kwin-wayland kded5 plasma-framework kde-spectacle
         qtwayland5
         # Real pointer input into kwin_wayland: the test bed's client of KWin's fake-input
         # protocol (tests/support/fake-input).
         plasma-wayland-protocols libwayland-dev
         # The real-kernel bed (tests/support/vmbed.py): Debian's kernel in QEMU, its initramfs,
         # and the tools that make and handle its disks (LUKS, FAT, NTFS, HFS+, eject, SMART).
         qemu-system-x86 qemu-utils linux-image-amd64 busybox-static cpio cryptsetup-bin
         libblockdev-crypto2 ntfs-3g dosfstools xorriso eject sdparm
         # Kernel share mounts in that bed: mount.cifs and mount.nfs for the mount helper, the
         # kernel's NFS server, and fio for bench/share_read.sh.
         cifs-utils nfs-common nfs-kernel-server fio)

want=("${build[@]}" "${runtime[@]}")
[ "${1:-run}" = test ] && want+=("${testing[@]}")

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -q
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
