#!/usr/bin/env bash
# What the path picture (-V) adds to a run on limesdr-qpcie: runs with and
# without the picture, interleaved in pairs on fresh copies of the board;
# the median of the added seconds and of the ratio, and the peak memory of
# each. Usage: picture_cost.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
slimpath="$build/bin/slimpath"
runs=${BENCH_RUNS:-7}
board=$root/../shared/data/boards/limesdr-qpcie
[ -d "$board" ] || board=/work/shared/data/boards/limesdr-qpcie
if [ ! -f "$board/BOARD.GBR" ]; then
  echo "picture_cost: no limesdr-qpcie board, skipped"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/slimpath-picture.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$board/BOARD.GAP" "$work/"

# Wall-clock seconds and peak KB of one run on a fresh copy.
run() {
  cp "$board/BOARD.GBR" "$work/BOARD.GBR"
  chmod u+w "$work/BOARD.GBR"
  (cd "$work" && /usr/bin/time -f '%e %M' "$slimpath" BOARD.GBR -C -ABOARD.GAP "$@" 2>&1 >/dev/null |
    tail -n 1)
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

added=() ratios=() plain_kb=0 picture_kb=0
for _ in $(seq "$runs"); do
  read -r t0 m0 < <(run)
  read -r t1 m1 < <(run -VPATH.PNG)
  added+=("$(echo "$t1 - $t0" | bc -l)")
  ratios+=("$(echo "$t1 / $t0" | bc -l)")
  plain_kb=$m0 picture_kb=$m1
done
printf 'picture adds %.2f s (median of %d pairs), ratio %.2f; peak %d KB without, %d KB with\n' \
  "$(printf '%s\n' "${added[@]}" | median)" "$runs" "$(printf '%s\n' "${ratios[@]}" | median)" \
  "$plain_kb" "$picture_kb"
