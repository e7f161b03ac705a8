#!/usr/bin/env bash
# Times retrace's pass on generated plot files:
#  - 50 MB without texts, each version: the pass against `cat FILE > /dev/null`
#    on the same file (limit: 4 times), and its peak memory (limit: 16 MB);
#    for reference cp, cp + sync, and dd through buffers of the pass's size
#    (32000 bytes) without and with an fsync: what reading and writing the
#    file costs before any work; and what the pass's fsync of the .TMP and
#    its rename over the plot file took, and the pass without the fsync
#    (timed by a preloaded timer; a measurement only);
#  - a file with texts and a font slot that draws every one of them: the time
#    per text, over the same file copied with no slot.
# Usage: pass_speed.sh BUILD_DIR
# A figure over its limit is reported as such; with RETRACE_BENCH_STRICT=1 it
# also makes the script fail (by default the other timing scripts still run).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
retrace="$build/bin/retrace"
tool="$build/bench-tools/retrace_bench_gen"
timer="$build/bench-tools/retrace_bench_sync_timer.so"
[ -x "$retrace" ] && [ -x "$tool" ] || { echo "retrace bench: build retrace and retrace_bench_gen first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# "wall cpu peak_kb exit" of one run, output to /dev/null
measure() { "$tool" --measure "$@"; }
# the least wall time of N runs
best() {
  local n=$1; shift
  for ((i = 0; i < n; i++)); do measure "$@"; done | awk 'NR == 1 || $1 < b { b = $1 } END { printf "%.4f", b }'
}

# The timer works in a build without sanitizers only.
timed=0
if [ -f "$timer" ]; then
  "$tool" BIG.PLT 4 0.01 0
  LD_PRELOAD="$timer" RETRACE_BENCH_TIMES="$work/times" "$retrace" BIG.PLT -C >/dev/null 2>&1 &&
    grep -q '^fsync' "$work/times" 2>/dev/null && timed=1
  rm -f BIG.PLT "$work/times"
fi
# "fsync_seconds rename_seconds" of one timed run of retrace
timedRun() {
  rm -f "$work/times"
  LD_PRELOAD="$timer" RETRACE_BENCH_TIMES="$work/times" measure "$@" >/dev/null
  awk '$1 == "fsync" { f += $2 } $1 == "rename" { r += $2 } END { printf "%.4f %.4f\n", f, r }' "$work/times"
}

status=0
for version in 4 6; do
  "$tool" BIG.PLT "$version" 50 0
  cat BIG.PLT >/dev/null
  tc=$(best 5 cat BIG.PLT)
  tcp=$(best 5 cp BIG.PLT COPY.PLT)
  tcs=$(best 3 sh -c 'cp BIG.PLT COPY.PLT && sync COPY.PLT')
  tdd=$(best 5 dd if=BIG.PLT of=COPY.PLT bs=32000)
  tdds=$(best 3 dd if=BIG.PLT of=COPY.PLT bs=32000 conv=fsync)
  rm -f COPY.PLT
  tr=$(best 5 "$retrace" BIG.PLT -C)
  read -r _ cpu mem code < <(measure "$retrace" BIG.PLT -C)
  [ "$code" = 0 ] || { echo "retrace bench: retrace failed ($code)"; exit 1; }
  ratio=$(awk -v r="$tr" -v c="$tc" 'BEGIN { printf "%.2f", r / c }')
  printf 'version %s, %d bytes: cat %s s, cp %s s, cp+sync %s s, dd bs=32000 %s s, dd bs=32000 with fsync %s s\n' \
    "$version" "$(stat -c %s BIG.PLT)" "$tc" "$tcp" "$tcs" "$tdd" "$tdds"
  printf '  retrace %s s (cpu %.3f s), ratio to cat %s (limit 4), peak memory %d KB (limit 16384)\n' \
    "$tr" "$cpu" "$ratio" "$mem"
  if [ "$timed" = 1 ]; then
    read -r tf trn < <(timedRun "$retrace" BIG.PLT -C)
    tn=$(export LD_PRELOAD="$timer" RETRACE_BENCH_SKIP_FSYNC=1; best 5 "$retrace" BIG.PLT -C)
    printf '  of a run: fsync of the .TMP %s s, rename over the plot file %s s; without the fsync %s s, ratio to cat %s\n' \
      "$tf" "$trn" "$tn" "$(awk -v r="$tn" -v c="$tc" 'BEGIN { printf "%.2f", r / c }')"
  fi
  if awk -v r="$ratio" -v m="$mem" 'BEGIN { exit !(r > 4 || m > 16384) }'; then
    echo "retrace bench: version $version OVER THE LIMIT (time ratio to cat or peak memory)"
    status=1
  fi
  rm -f BIG.PLT
done

texts=20000
for version in 4 6; do
  "$tool" TEXT.PLT "$version" 5 "$texts" FONT.FNT
  cp TEXT.PLT PLAIN.PLT
  tp=$(best 3 "$retrace" PLAIN.PLT -C)
  # every run draws on a fresh copy
  td=$(for i in 1 2 3; do cp TEXT.PLT DRAW.PLT; measure "$retrace" DRAW.PLT -C -FFONT.FNT,3:0,100; done |
       awk 'NR == 1 || $1 < b { b = $1 } END { printf "%.4f", b }')
  cp TEXT.PLT DRAW.PLT
  read -r _ _ mem code < <(measure "$retrace" DRAW.PLT -C -FFONT.FNT,3:0,100)
  [ "$code" = 0 ] || { echo "retrace bench: retrace failed ($code)"; exit 1; }
  printf 'version %s, %d texts drawn: %s s (copied undrawn: %s s), %s us per text, peak memory %d KB, %d bytes out of %d\n' \
    "$version" "$texts" "$td" "$tp" "$(awk -v d="$td" -v p="$tp" -v n="$texts" 'BEGIN { printf "%.2f", (d - p) * 1e6 / n }')" \
    "$mem" "$(stat -c %s DRAW.PLT)" "$(stat -c %s TEXT.PLT)"
  rm -f TEXT.PLT PLAIN.PLT DRAW.PLT FONT.FNT
done
[ "${RETRACE_BENCH_STRICT:-0}" = 1 ] && exit $status
exit 0
