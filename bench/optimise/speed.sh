#!/usr/bin/env bash
# Timing of the optimisation stage: default options on the largest real
# board and on a generated board of about 100 000 elements. Prints the whole
# run's time and peak memory, the -I read of the same file, the time of each
# pass with its group counts, and the path lengths before and after.
# Usage: speed.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
prog="$build/bin/slimpath"
passes="$build/bench-tools/slimpath_optimise_passes"
gen="$build/bench-tools/slimpath_genboard"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timed() {  # timed LABEL ARGS...: wall time and peak memory of one run
    local label=$1
    shift
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "$label: %e s, peak %M KB" "$@" >"$work/out" 2>"$work/time" || true
        tail -n 1 "$work/time"
    else
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >"$work/out" 2>&1 || true
        t1=$(date +%s.%N)
        echo "$label: $(echo "$t1 - $t0" | bc) s"
    fi
    grep -a -E "Длина пути|Число элементов|Не могу" "$work/out" || true
}

board() {  # board NAME GBR GAP
    local name=$1 gbr=$2 gap=$3
    echo "-- $name"
    mkdir -p "$work/$name"
    cp "$gap" "$work/$name/BOARD.GAP"
    cp "$gbr" "$work/$name/BOARD.GBR"
    chmod u+w "$work/$name"/*
    (cd "$work/$name" && timed "read (-I)" "$prog" BOARD.GBR -C -ABOARD.GAP -I)
    (cd "$work/$name" && timed "default options" "$prog" BOARD.GBR -C -ABOARD.GAP)
    "$passes" "$gbr" "$gap"
}

# The real boards lie beside the repository (PCAD_BOARDS overrides).
boards=${PCAD_BOARDS:-}
for d in "$root/../shared/data/boards" "$root/../../shared/data/boards"; do
    if [ -z "$boards" ] && [ -d "$d" ]; then
        boards=$d
    fi
done
if [ -n "$boards" ] && [ -f "$boards/limesdr-qpcie/BOARD.GBR" ]; then
    board limesdr-qpcie "$boards/limesdr-qpcie/BOARD.GBR" "$boards/limesdr-qpcie/BOARD.GAP"
else
    echo "-- limesdr-qpcie: the real boards are not there (set PCAD_BOARDS)"
fi

# About 100 000 elements on a board of about 17 000 x 17 000 units (the
# generator's fifth argument is the extent).
if "$gen" "$work/GEN.GBR" "$work/GEN.GAP" 1400000 1 16000; then
    board generated "$work/GEN.GBR" "$work/GEN.GAP"
fi
