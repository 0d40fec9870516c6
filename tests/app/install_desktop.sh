#!/bin/sh
# Installs the desktop component into a scratch prefix and checks that the launcher entry, the
# icons and the scheme handler's registration land where desktops look for them.
# Usage: install_desktop.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --component desktop --prefix "$prefix" > /dev/null
apps="$prefix/share/applications"
icons="$prefix/share/icons/hicolor/scalable/apps"
test -f "$apps/io.github.berthline.Berthline.desktop"
for name in io.github.berthline.Berthline io.github.berthline.Berthline-none \
            io.github.berthline.Berthline-mounted io.github.berthline.Berthline-busy; do
    test -f "$icons/$name.svg"
    # Each icon must render: a broken file would show as a blank tray icon.
    rsvg-convert -w 22 -h 22 "$icons/$name.svg" -o "$prefix/$name.png"
    test -s "$prefix/$name.png"
done
grep -qx 'x-scheme-handler/berthline=io.github.berthline.Berthline.desktop;' "$apps/mimeinfo.cache"
echo "installed and registered"
