#!/usr/bin/env bash
# The control window's costs on a private X server (Xvfb): first show() until drawn, the resident
# memory the window adds to the program, and one re-evaluation with 50 drives (median of 41, with
# one drive changed, and with nothing changed). Several runs; prints each run's figures.
#
# Usage: bench/control_window.sh [BUILD [RUNS]]   (BUILD default: build; RUNS default: 5)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
runs=${2:-5}
bench=$build/bench/control_window
[ -x "$bench" ] || { echo "control_window: build it first ($bench)" >&2; exit 1; }

work=$(mktemp -d /tmp/berthline-window-bench.XXXXXX)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

for run in $(seq 1 "$runs"); do
    echo "run $run"
    env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work" DISPLAY="$display" \
        QT_QPA_PLATFORM=xcb "$bench" 50 | sed 's/^/  /'
done
