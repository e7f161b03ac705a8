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
runs=${BENCH_RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/slimpath-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The wall-clock time of one run of a command, in seconds.
once() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; return 1; }
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

# The best of $runs wall-clock times of a command, in seconds.
best() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$(once "$@") || return 1
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}

# Peak resident memory of one run, in KB.
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

# Every rewriting run gets a fresh copy of the board, made and put on disk
# before the clock starts (a board is a file that is on disk already; a
# copy still in memory would be written out by the rewrite's own flush).
fresh_copy() {
  cp "$work/BIG.GBR" "$work/RUN.GBR"
  sync "$work/RUN.GBR"
}
rewrite() {
  (cd "$work" && "$slimpath" RUN.GBR -C "$@")
}

echo "generating a ${mb} MB board"
"$gen" "$work/BIG.GBR" "$work/BIG.GAP" $((mb * 1000000)) 1
cat "$work/BIG.GBR" >/dev/null   # into the page cache

# Each run of slimpath is paired with a run of `wc -l` right before it, so
# that both see the same load of the machine; the ratio of every pair is
# kept, and the best and the median are shown.
pairs() {
  local label=$1 limit=$2
  shift 2
  local ratios=() times=()
  for _ in $(seq "$runs"); do
    local w t
    if [[ "$1" == rewrite* ]]; then
      fresh_copy
    fi
    w=$(once wc -l "$work/BIG.GBR")
    t=$(once "$@")
    times+=("$t")
    ratios+=("$(echo "$t / $w" | bc -l)")
  done
  local best median tbest
  best=$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)
  median=$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
  tbest=$(printf '%s\n' "${times[@]}" | sort -g | head -n 1)
  printf '%-8s: best %.3f s, ratio to wc -l best %.1f, median %.1f   (limit %s)\n' \
    "$label" "$tbest" "$best" "$median" "$limit"
}
printf 'wc -l   : %.3f s\n' "$(best wc -l "$work/BIG.GBR")"
pairs "-I" 6 "$slimpath" "$work/BIG.GBR" -C -I
pairs "-N -S2" 10 rewrite -N -S2
pairs "-U" 15 rewrite -U
# What replacing the board costs by itself on this file system: the same
# bytes written in the same blocks, flushed to disk and renamed over it, as
# every rewrite does, without any parsing.
rewrite_floor() {
  dd if="$work/RUN.GBR" of="$work/NEW.GBR" bs=63992 conv=fsync status=none
  mv "$work/NEW.GBR" "$work/RUN.GBR"
}
pairs "floor" - rewrite_floor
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
