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
icons="$prefix/share/icons/hicolor"
test -f "$apps/io.github.berthline.Berthline.desktop"
for name in scalable/apps/io.github.berthline.Berthline \
            symbolic/apps/io.github.berthline.Berthline-none-symbolic \
            symbolic/apps/io.github.berthline.Berthline-mounted-symbolic \
            symbolic/apps/io.github.berthline.Berthline-busy-symbolic; do
    test -f "$icons/$name.svg"
    # Each icon must render: a broken file would show as a blank tray icon.
    png="$prefix/$(basename "$name").png"
    rsvg-convert -w 22 -h 22 "$icons/$name.svg" -o "$png"
    test -s "$png"
done
grep -qx 'x-scheme-handler/berthline=io.github.berthline.Berthline.desktop;' "$apps/mimeinfo.cache"
echo "installed and registered"
