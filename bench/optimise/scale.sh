#!/usr/bin/env bash
# How the full default run grows with the board: generated boards of about
# 100 000, 300 000 and 1 000 000 elements on a 150 mm board in micrometres
# and a 250 mm board in mils. Prints each run's time and peak memory, the
# exponent of the time from 100k to 1M elements, and the time of each pass on
# the 1M boards. With a reference build (REF=path/to/slimpath), also the
# median ratio of this build's time to the reference's on limesdr-qpcie, in
# interleaved pairs.
# Usage: scale.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
prog="$build/bin/slimpath"
passes="$build/bench-tools/slimpath_optimise_passes"
gen="$build/bench-tools/slimpath_genboard"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run BIN GBR GAP: seconds and peak KB of one full default run, on stdout.
run() {
    local bin=$1 gbr=$2 gap=$3 d="$work/run"
    rm -rf "$d"
    mkdir -p "$d/tmp"
    cp "$gbr" "$d/BOARD.GBR"
    cp "$gap" "$d/BOARD.GAP"
    chmod u+w "$d"/BOARD.*
    (cd "$d" && TMP="$d/tmp" /usr/bin/time -f "%e %M" "$bin" BOARD.GBR -C -ABOARD.GAP \
        </dev/null >"$d/out" 2>"$d/time") || {
        echo "failed: $(grep -a 'Не могу' "$d/out" "$d/time" | head -1)" >&2
        return 1
    }
    tail -n 1 "$d/time"
}

# family NAME EXTENT BYTES_PER_ELEMENT
family() {
    local name=$1 extent=$2 per=$3 first="" last="" n
    echo "-- $name"
    for n in 100000 300000 1000000; do
        "$gen" "$work/$name.gbr" "$work/$name.gap" $((n * per)) 1 "$extent"
        local elements t kb
        read -r t kb < <(run "$prog" "$work/$name.gbr" "$work/$name.gap")
        elements=$(grep -a -o 'Число элементов: *[0-9]*' "$work/run/out" | grep -o '[0-9]*$')
        echo "$elements elements: $t s, peak $((kb / 1024)) MB"
        [ -z "$first" ] && first="$elements $t"
        last="$elements $t"
    done
    echo "$first $last" | awk '{ printf "time exponent 100k..1M: %.2f\n", log($4 / $2) / log($3 / $1) }'
    "$passes" "$work/$name.gbr" "$work/$name.gap"
}

family "micrometres, 150 mm" 150000 15
family "mils, 250 mm" 9843 13

boards=${PCAD_BOARDS:-}
for d in "$root/../shared/data/boards" "$root/../../shared/data/boards"; do
    if [ -z "$boards" ] && [ -d "$d" ]; then
        boards=$d
    fi
done
board="$boards/limesdr-qpcie"
if [ -n "$boards" ] && [ -f "$board/BOARD.GBR" ]; then
    echo "-- limesdr-qpcie"
    "$passes" "$board/BOARD.GBR" "$board/BOARD.GAP"
    if [ -n "${REF:-}" ] && [ -x "$REF" ]; then
        ratios=""
        for _ in 1 2 3 4 5 6 7; do
            read -r a _ < <(run "$prog" "$board/BOARD.GBR" "$board/BOARD.GAP")
            read -r b _ < <(run "$REF" "$board/BOARD.GBR" "$board/BOARD.GAP")
            ratios="$ratios $a/$b"
            echo "this build $a s, reference $b s"
        done
        echo "$ratios" | tr ' ' '\n' | grep . | awk -F/ '{ print ($2 > 0 ? $1 / $2 : 1) }' | sort -n |
            awk '{ v[NR] = $1 } END { printf "median time ratio to the reference: %.2f\n", v[int((NR + 1) / 2)] }'
    fi
else
    echo "-- limesdr-qpcie: the real boards are not there (set PCAD_BOARDS)"
fi
