#!/usr/bin/env bash
# The thorough tour (-P2) on the real boards: pen-up travel of the input as
# written, the default tour, the yardstick (greedy and a windowed 2-opt) and
# -P2 over the same elements; then the whole run's wall time and peak memory,
# the default run and the -P2 run timed in turns, medians of several pairs,
# with the limit twice the default plus 0.3 s.
# Usage: speed.sh BUILD_DIR [PAIRS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pairs=${2:-7}
root=$(cd "$(dirname "$0")/../.." && pwd)
prog="$build/bin/slimpath"
travel="$build/bench-tools/slimpath_tour_travel"
boards=""
for d in "$root/../shared/data/boards" /work/shared/data/boards; do
    if [ -d "$d" ]; then boards=$d; break; fi
done
if [ -z "$boards" ]; then
    echo "no real boards: skipped"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

once() {  # once NAME ARGS...: prints "seconds kilobytes" of one run on a fresh copy
    local name=$1
    shift
    cp "$boards/$name/BOARD.GBR" "$boards/$name/BOARD.GAP" "$work/"
    chmod u+w "$work"/BOARD.*
    (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time" "$prog" BOARD.GBR -C -ABOARD.GAP "$@" >/dev/null)
    cat "$work/time"
}

for name in teres-io pararf a13-wifi limesdr-usb limesdr-qpcie; do
    [ -f "$boards/$name/BOARD.GBR" ] || continue
    echo "-- $name"
    "$travel" "$boards/$name/BOARD.GBR" "$boards/$name/BOARD.GAP"
    : >"$work/plain"
    : >"$work/thorough"
    for _ in $(seq "$pairs"); do
        once "$name" >>"$work/plain"
        once "$name" -P2 >>"$work/thorough"
    done
    p=$(cut -d' ' -f1 "$work/plain" | median)
    t=$(cut -d' ' -f1 "$work/thorough" | median)
    pm=$(cut -d' ' -f2 "$work/plain" | median)
    tm=$(cut -d' ' -f2 "$work/thorough" | median)
    awk -v p="$p" -v t="$t" -v pm="$pm" -v tm="$tm" 'BEGIN {
        printf "time: default %.2f s, -P2 %.2f s, limit %.2f s (%s); peak memory %d KB, %d KB\n",
               p, t, 2 * p + 0.3, (t <= 2 * p + 0.3) ? "met" : "MISSED", pm, tm }'
done
