#!/usr/bin/env bash
# The thorough tour (-P2) on the real boards: pen-up travel of the input as
# written, the default tour, the yardstick (greedy and a windowed 2-opt) and
# -P2 over the same elements; then the whole run's wall time and peak memory,
# the default run and the -P2 run timed in turns, medians of several pairs,
# with the limit twice the default plus 0.3 s. With BIG=1, also generated
# boards of about a million elements (150 mm in micrometres, 250 mm in
# mils), where the limit is twice the default.
# Usage: [BIG=1] speed.sh BUILD_DIR [PAIRS]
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
    if [ -f "$work/$name.gbr" ]; then
        cp "$work/$name.gbr" "$work/BOARD.GBR"
        cp "$work/$name.gap" "$work/BOARD.GAP"
    else
        cp "$boards/$name/BOARD.GBR" "$boards/$name/BOARD.GAP" "$work/"
    fi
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

[ "${BIG:-0}" = 1 ] || exit 0
gen="$build/bench-tools/slimpath_genboard"
for spec in "um 150000 15000000" "mil 9843 13000000"; do
    read -r name extent bytes <<<"$spec"
    "$gen" "$work/$name.gbr" "$work/$name.gap" "$bytes" 1 "$extent"
    echo "-- generated, $name"
    : >"$work/ratios"
    for _ in $(seq "$pairs"); do
        read -r p pm < <(once "$name")
        read -r t tm < <(once "$name" -P2)
        echo "default $p s ($pm KB), -P2 $t s ($tm KB)"
        awk -v p="$p" -v t="$t" 'BEGIN { print t / p }' >>"$work/ratios"
    done
    r=$(median <"$work/ratios")
    awk -v r="$r" 'BEGIN { printf "median -P2 / default: %.2f, limit 2 (%s)\n", r, r <= 2 ? "met" : "MISSED" }'
done
