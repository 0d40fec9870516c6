#!/usr/bin/env bash
# Mount-then-unmount of the loopback guest share through Berthline, against the same through
# `gio mount`/`gio mount -u` and through the bare GIO calls; medians and ratios over CYCLES rounds
# (the aim: Berthline no slower than gio). Runs inside the share test bed, so it needs root and the
# bed's permission (CI=true or BERTHLINE_TESTBED_FORCE=1), like the share tests.
#
#   bench/share_mount.sh [BUILD_DIR] [CYCLES]    (defaults: build, 15)
#
# Use an optimised build (the Makefile's RelWithDebInfo build) for figures worth quoting.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != --inside ]; then
    build=$(cd "${1:-$root/build}" && pwd)
    bench="$build/tests/network/share_mount_bench"
    [ -x "$bench" ] || {
        echo "build it first: cmake --build $build --target share_mount_bench" >&2
        exit 1
    }
    exec "$root/tests/support/sharebed.sh" run "$0" --inside "$bench" "${2:-15}"
fi

if [ "$SHAREBED_PORT" = 445 ]; then
    url="smb://$SHAREBED_HOST/$SHAREBED_GUEST_SHARE"
else
    url="smb://$SHAREBED_HOST:$SHAREBED_PORT/$SHAREBED_GUEST_SHARE"
fi
# GVfs's chatter (Kerberos attempts, keyring warnings) goes to standard error; the figures do not.
"$2" "$url" "$3" 2>"$SHAREBED_DIR/bench.log" || {
    cat "$SHAREBED_DIR/bench.log" >&2
    exit 1
}
