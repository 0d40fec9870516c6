#!/usr/bin/env bash
# Times "berthline --list" against "udisksctl status" on the real UDisks2 test bed with eight loop
# drives attached: both start, ask UDisks2 for every object and print, so udisksctl is the yardstick
# for what listing the drives should cost.
#
# Usage: bench/list_vs_udisksctl.sh [BERTHLINE [JSON]]
#   BERTHLINE  the binary (default: build/src/app/berthline in the repository)
#   JSON       where hyperfine's results go (default: build/bench/list_vs_udisksctl.json)
# Needs root and hyperfine. Sets up its own test bed in a temporary folder and tears it down again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$repo/build/src/app/berthline}
json=${2:-$repo/build/bench/list_vs_udisksctl.json}
testbed=$repo/tests/support/testbed.sh
drives=8

die() {
    echo "list_vs_udisksctl: $*" >&2
    exit 1
}

command -v hyperfine >/dev/null || die "hyperfine is missing (apt-get install hyperfine)"
bin=$(command -v "$bin") || die "no berthline binary at ${1:-$repo/build/src/app/berthline} (build it first)"
mkdir -p "$(dirname "$json")"

work=$(mktemp -d /tmp/berthline-bench.XXXXXX)
cleanup() {
    "$testbed" down "$work" || echo "list_vs_udisksctl: test bed teardown reported problems" >&2
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$testbed" up "$work"
for i in $(seq 1 "$drives"); do
    "$testbed" add-disk "$work" "ext4:Bench$i:16" >/dev/null
done

# Keep Berthline's configuration and state out of the real home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"

# A listing that fails or misses drives would make the timing meaningless.
listing=$("$bin" --list) || die "$bin --list failed (exit $?)"
missing=0
for i in $(seq 1 "$drives"); do
    grep -q "Bench$i" <<<"$listing" || missing=$((missing + 1))
done
[ "$missing" -eq 0 ] || echo "list_vs_udisksctl: warning: $bin --list misses $missing of the $drives drives" >&2

csv="$work/results.csv"
hyperfine --warmup 2 --runs 15 --shell=none --style=basic \
    --export-json "$json" --export-csv "$csv" \
    --command-name "berthline --list" "$(printf '%q' "$bin") --list" \
    --command-name "udisksctl status" "udisksctl status" >&2

# CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
awk -F, -v json="$json" '
    NR > 1 { median[$1] = $4 }
    END {
        b = median["berthline --list"]; u = median["udisksctl status"]
        printf "berthline --list   median %.1f ms\n", b * 1000
        printf "udisksctl status   median %.1f ms\n", u * 1000
        printf "ratio berthline/udisksctl (medians) %.2f\n", b / u
        printf "hyperfine results: %s\n", json
    }' "$csv"
