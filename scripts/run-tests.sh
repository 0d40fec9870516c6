#!/usr/bin/env bash
# Runs every test of each build directory given; fails if any test failed in any of them.
# Tests that start system daemons take a resource lock, so running in parallel is safe.
set -uo pipefail
status=0
for build in "$@"; do
    echo "== tests in $build"
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 || status=1
done
exit $status
