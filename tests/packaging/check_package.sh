#!/usr/bin/env bash
# Builds the Debian package from this build tree into a scratch folder and checks what a user's
# machine would get: the files and where they go, the declared dependencies, and that the desktop
# entry, the software-centre metadata and the manual page pass their validators.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$scratch"/berthline_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one berthline_*.deb, got: ${debs[*]}"
deb=${debs[0]}

version=$(dpkg-deb -f "$deb" Version)
[[ $(basename "$deb") == "berthline_${version}_$(dpkg --print-architecture).deb" ]] ||
    fail "package file name $(basename "$deb") does not carry version $version"

# Every file the desktop needs, in its place, and nothing from the build tree or the tests.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$scratch/files"
expected=(
    /usr/bin/berthline
    /usr/lib/berthline/libberthline-desktop.so
    /usr/libexec/berthline/berthline-mount-helper
    /usr/share/dbus-1/system-services/io.github.berthline.MountHelper.service
    /usr/share/dbus-1/system.d/io.github.berthline.MountHelper.conf
    /usr/share/polkit-1/actions/io.github.berthline.mount-share.policy
    /usr/share/applications/io.github.berthline.Berthline.desktop
    /usr/share/metainfo/io.github.berthline.Berthline.metainfo.xml
    /usr/share/man/man1/berthline.1.gz
    /usr/share/doc/berthline/studio-config.example.json
    /usr/share/icons/hicolor/scalable/apps/io.github.berthline.Berthline.svg
    /usr/share/icons/hicolor/symbolic/apps/io.github.berthline.Berthline-none-symbolic.svg
    /usr/share/icons/hicolor/symbolic/apps/io.github.berthline.Berthline-mounted-symbolic.svg
    /usr/share/icons/hicolor/symbolic/apps/io.github.berthline.Berthline-busy-symbolic.svg
)
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" || fail "the package's files differ from the list above"

# What the program drives at run time must come with it.
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6core6 libqt6dbus6 libqt6widgets6 libqt6svg6 udisks2 gvfs gvfs-backends \
            gvfs-fuse lsof libsecret-1-0; do
    grep -qE "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need: $depends"
done
# What it works without, but better with: a Wayland session falls back to XWayland without the
# Qt Wayland plugin, so the plugin must be recommended and never required.
recommends=$(dpkg-deb -f "$deb" Recommends)
for want in xdg-utils adwaita-icon-theme qt6-wayland cifs-utils nfs-common; do
    grep -qE "(^|, )$want( |,|$)" <<<"$recommends" || fail "Recommends lacks $want: $recommends"
done
grep -qE "(^|, )qt6-wayland( |,|$)" <<<"$depends" && fail "qt6-wayland must not be required: $depends"
grep -qE "(^|, )qt6-qpa-plugins( |,|$)" <<<"$depends" ||
    fail "Depends lacks qt6-qpa-plugins, the xcb plugin Qt falls back to: $depends"
dpkg-deb -I "$deb" postinst | grep -q update-desktop-database || fail "postinst refreshes nothing"

mkdir "$scratch/root"
dpkg-deb -x "$deb" "$scratch/root"

# The mount helper: started by the system bus as root from the path its activation file names,
# its bus policy lets only root own the name, and its polkit action is valid XML that asks an
# administrator of anyone but the active user.
grep -qx 'Exec=/usr/libexec/berthline/berthline-mount-helper' \
    "$scratch/root/usr/share/dbus-1/system-services/io.github.berthline.MountHelper.service" ||
    fail "the helper's activation file does not run the installed helper"
grep -qx 'User=root' \
    "$scratch/root/usr/share/dbus-1/system-services/io.github.berthline.MountHelper.service" ||
    fail "the helper's activation file does not start it as root"
for xml in "$scratch/root/usr/share/dbus-1/system.d/io.github.berthline.MountHelper.conf" \
           "$scratch/root/usr/share/polkit-1/actions/io.github.berthline.mount-share.policy"; do
    python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1])' "$xml" || fail "$xml is not XML"
done
grep -q '<allow_any>auth_admin</allow_any>' \
    "$scratch/root/usr/share/polkit-1/actions/io.github.berthline.mount-share.policy" ||
    fail "the polkit action lets anyone mount"
helper_mode=$(dpkg-deb -c "$deb" | awk '$6 == "./usr/libexec/berthline/berthline-mount-helper" {print $1}')
[ "$helper_mode" = "-rwxr-xr-x" ] || fail "the helper is installed as $helper_mode (set-uid or writable?)"
desktop-file-validate "$scratch/root/usr/share/applications/io.github.berthline.Berthline.desktop" ||
    fail "desktop-file-validate"
grep -q '^MimeType=x-scheme-handler/berthline;' \
    "$scratch/root/usr/share/applications/io.github.berthline.Berthline.desktop" ||
    fail "the desktop entry does not handle berthline: URLs"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/io.github.berthline.Berthline.metainfo.xml" ||
    fail "appstreamcli validate"
grep -q "<release version=\"$version\"" \
    "$scratch/root/usr/share/metainfo/io.github.berthline.Berthline.metainfo.xml" ||
    fail "the metadata's release is not $version"

# The administrators' example is a studio file the program reads: valid JSON with locks.
python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["locked"]' \
    "$scratch/root/usr/share/doc/berthline/studio-config.example.json" ||
    fail "the studio example is not a valid studio file"

# groff reports its warnings on standard error; a clean page prints none.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
    "$scratch/root/usr/share/man/man1/berthline.1.gz" 2>&1 >"$scratch/page.txt")
[ -z "$warnings" ] || fail "man -l warns: $warnings"
for section in SYNOPSIS OPTIONS "LIST OUTPUT" "URL COMMANDS" "EXIT STATUS" FILES "MOUNT HELPER" "STUDIO SETTINGS" \
               ENVIRONMENT; do
    grep -q "^$section" "$scratch/page.txt" || fail "the manual page has no $section section"
done
grep -q "Berthline $version" "$scratch/page.txt" || fail "the manual page is not for $version"

# The packaged program runs and knows its version.
"$scratch/root/usr/bin/berthline" --version | grep -qx "berthline $version" ||
    fail "berthline --version does not print $version"
echo "ok: $(basename "$deb"), $(wc -l <"$scratch/files") files"
