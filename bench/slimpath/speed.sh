#!/usr/bin/env bash
# Timing of slimpath against `wc -l` on the same file, in the same run, and
# its peak memory: a generated board of BENCH_MB megabytes (default 100) and
# the real boards of the shared data. Usage: speed.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
slimpath="$build/bin/slimpath"
gen="$build/bench-tools/slimpath_genboard"
mb=${BENCH_MB:-100}
runs=${BENCH_RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/slimpath-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The best of $runs wall-clock times of a command, in seconds.
best() {
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1 t
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; return 1; }
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}

# Peak resident memory of one run, in KB.
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

# A fresh copy of the board for every rewriting run.
rewrite() {
  cp "$work/BIG.GBR" "$work/RUN.GBR"
  (cd "$work" && "$slimpath" RUN.GBR -C "$@")
}

echo "generating a ${mb} MB board"
"$gen" "$work/BIG.GBR" "$work/BIG.GAP" $((mb * 1000000)) 1
cat "$work/BIG.GBR" >/dev/null   # into the page cache

wc_t=$(best wc -l "$work/BIG.GBR")
cp_t=$(best cp "$work/BIG.GBR" "$work/RUN.GBR")
i_t=$(best "$slimpath" "$work/BIG.GBR" -C -I)
s_t=$(best rewrite -N -S2)
u_t=$(best rewrite -U)
ratio() { printf '%.1f' "$(echo "$1 / $wc_t" | bc -l)"; }
# The rewriting runs include a copy of the board; it is taken off again.
s_net=$(echo "$s_t - $cp_t" | bc -l)
u_net=$(echo "$u_t - $cp_t" | bc -l)
echo "wc -l        : ${wc_t} s"
echo "-I           : ${i_t} s   ratio $(ratio "$i_t")   (limit 6)"
echo "-N -S2       : $(printf '%.3f' "$s_net") s   ratio $(ratio "$s_net")   (limit 10)"
echo "-U           : $(printf '%.3f' "$u_net") s   ratio $(ratio "$u_net")   (limit 15)"
echo "peak RSS -I     : $(peak "$slimpath" "$work/BIG.GBR" -C -I) KB"
cp "$work/BIG.GBR" "$work/RUN.GBR"
echo "peak RSS -N -S2 : $(cd "$work" && peak "$slimpath" RUN.GBR -C -N -S2) KB"
cp "$work/BIG.GBR" "$work/RUN.GBR"
echo "peak RSS -U     : $(cd "$work" && peak "$slimpath" RUN.GBR -C -U) KB   (limit 16384)"

boards="$root/../shared/data/boards"
[ -d "$boards" ] || boards=/work/shared/data/boards
if [ -d "$boards" ]; then
  for b in "$boards"/*/; do
    [ -f "$b/BOARD.GBR" ] || continue
    cp "$b/BOARD.GBR" "$work/REAL.GBR"
    cp "$b/BOARD.GAP" "$work/REAL.GAP"
    t=$(best "$slimpath" "$work/REAL.GBR" -C -I -A"$work/REAL.GAP")
    echo "$(basename "$b"): -I ${t} s, $(stat -c %s "$b/BOARD.GBR") bytes"
  done
fi
