#!/usr/bin/env bash
# Times retrace's pass on generated plot files:
#  - 50 MB without texts, each version: the pass against `cat FILE > /dev/null`
#    on the same file (limit: 4 times), and its peak memory (limit: 16 MB);
#  - a file with texts and a font slot that draws every one of them: the time
#    per text, over the same file copied with no slot.
# Usage: pass_speed.sh BUILD_DIR
# A figure over its limit is reported as such; with RETRACE_BENCH_STRICT=1 it
# also makes the script fail (by default the other timing scripts still run).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
retrace="$build/bin/retrace"
gen="$build/bench-tools/retrace_bench_gen"
[ -x "$retrace" ] && [ -x "$gen" ] || { echo "retrace bench: build retrace and retrace_bench_gen first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
# best of N runs of a command, in seconds
best() {
  local n=$1; shift
  local best=999999
  for ((i = 0; i < n; i++)); do
    local t0 t1
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    best=$(echo "$t1 - $t0" | bc -l | awk -v b="$best" '{ print ($1 < b) ? $1 : b }')
  done
  echo "$best"
}
catfile() { cat "$1" >/dev/null; }
# What any rewrite of the file costs at least: a copy into a new file, and
# the same copy flushed to disk as the pass flushes its .TMP before the rename.
copyfile() { cp "$1" COPY.PLT; rm -f COPY.PLT; }
copysync() { cp "$1" COPY.PLT; sync COPY.PLT; rm -f COPY.PLT; }
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
cpu_s() { /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1 + $2 }'; }

status=0
for version in 4 6; do
  "$gen" BIG.PLT "$version" 50 0
  cat BIG.PLT >/dev/null
  tc=$(best 5 catfile BIG.PLT)
  tcp=$(best 5 copyfile BIG.PLT)
  tcs=$(best 5 copysync BIG.PLT)
  tr=$(best 5 "$retrace" BIG.PLT -C)
  mem=$(peak_kb "$retrace" BIG.PLT -C)
  cpu=$(cpu_s "$retrace" BIG.PLT -C)
  ratio=$(echo "$tr / $tc" | bc -l)
  printf 'version %s, %d bytes: cat %.4f s, cp %.4f s, cp+sync %.4f s, retrace %.4f s (cpu %.2f s), ratio to cat %.2f (limit 4), peak memory %d KB (limit 16384)\n' \
    "$version" "$(stat -c %s BIG.PLT)" "$tc" "$tcp" "$tcs" "$tr" "$cpu" "$ratio" "$mem"
  if (( $(echo "$ratio > 4" | bc -l) )) || (( mem > 16384 )); then
    echo "retrace bench: version $version OVER THE LIMIT (time ratio to cat or peak memory)"
    status=1
  fi
  rm -f BIG.PLT
done

texts=20000
for version in 4 6; do
  "$gen" TEXT.PLT "$version" 5 "$texts" FONT.FNT
  cp TEXT.PLT PLAIN.PLT
  tp=$(best 3 "$retrace" PLAIN.PLT -C)
  cp TEXT.PLT DRAW.PLT
  td=$(best 1 "$retrace" DRAW.PLT -C -FFONT.FNT,3:0,100)
  # each later run draws on the file the first one changed; time fresh copies
  for i in 1 2; do
    cp TEXT.PLT DRAW.PLT
    t=$(best 1 "$retrace" DRAW.PLT -C -FFONT.FNT,3:0,100)
    td=$(echo "$t $td" | awk '{ print ($1 < $2) ? $1 : $2 }')
  done
  cp TEXT.PLT DRAW.PLT
  mem=$(peak_kb "$retrace" DRAW.PLT -C -FFONT.FNT,3:0,100)
  printf 'version %s, %d texts drawn: %.4f s (copied undrawn: %.4f s), %.2f us per text, peak memory %d KB, %d bytes out of %d\n' \
    "$version" "$texts" "$td" "$tp" "$(echo "($td - $tp) * 1000000 / $texts" | bc -l)" "$mem" \
    "$(stat -c %s DRAW.PLT)" "$(stat -c %s TEXT.PLT)"
  rm -f TEXT.PLT PLAIN.PLT DRAW.PLT FONT.FNT
done
[ "${RETRACE_BENCH_STRICT:-0}" = 1 ] && exit $status
exit 0
