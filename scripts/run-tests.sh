#!/usr/bin/env bash
# Runs every test of each build directory given; fails if any test failed in any of them.
# Tests that start system daemons take a resource lock, so running in parallel is safe.
set -uo pipefail

# A GVfs FUSE folder whose daemon was killed (a test run stopped half-way leaves one) stays in
# the mount table answering "Transport endpoint is not connected", and the desktop tests' program
# stalls on it. Only such dead folders are taken down; a live one answers stat.
while read -r _ mountpoint type _; do
    if [ "$type" = fuse.gvfsd-fuse ] && ! timeout 5 stat -f "$mountpoint" >/dev/null 2>&1; then
        echo "== taking down the dead GVfs folder $mountpoint"
        umount -l "$mountpoint" 2>/dev/null || fusermount -u -z "$mountpoint" 2>/dev/null || true
    fi
done < /proc/self/mounts

status=0
for build in "$@"; do
    echo "== tests in $build"
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 || status=1
done
exit $status
