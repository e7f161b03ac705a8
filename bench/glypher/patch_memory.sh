#!/usr/bin/env bash
# Peak memory and time of glypher patching a font into a large executable:
# a sparse file of PATCH_GB gigabytes (default 4) with data at its start and
# its end, the font written at +O1048552, as `glypher SRC.FNT,2 BIG.EXE,1`
# does it. Reports the peak resident size (limit: 64 MB), the wall time, the
# blocks the file holds before and after (holes must stay holes), and checks
# the patched bytes. For scale: cp --sparse=always of the same file.
# Usage: patch_memory.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
glypher="$build/bin/glypher"
[ -x "$glypher" ] || { echo "glypher bench: build glypher first"; exit 1; }
[ -x /usr/bin/time ] || { echo "glypher bench: /usr/bin/time is needed"; exit 1; }
gb=${PATCH_GB:-4}
work=$(mktemp -d "${PATCH_DIR:-${TMPDIR:-/tmp}}/glypher-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'MZ' >BIG.EXE
truncate -s "${gb}G" BIG.EXE
printf 'TAIL' | dd of=BIG.EXE bs=1 seek=$((gb * 1024 * 1024 * 1024 - 4)) conv=notrunc status=none
blocks_before=$(stat -c %b BIG.EXE)
# A small kind-2 font to patch in: an "A" of one stroke.
printf '8\r\n6\r\n65\r\n65\r\n0,\r\n6,\r\n1,\r\n2, 0,0, 6,8,\r\n' >SRC.FNT

run() { # "peak_kb wall_s exit"
  /usr/bin/time -f '%M %e %x' -o time.txt "$@" >/dev/null 2>&1 || true
  cat time.txt
}
read -r peak wall code < <(run "$glypher" SRC.FNT,2 BIG.EXE,1 +O1048552)
blocks_after=$(stat -c %b BIG.EXE)
size_after=$(stat -c %s BIG.EXE)
patched=$(dd if=BIG.EXE bs=1 skip=1048552 count=1024 status=none | tr -d '\000' | wc -c)
tail=$(dd if=BIG.EXE bs=1 skip=$((gb * 1024 * 1024 * 1024 - 4)) count=4 status=none)
read -r cpeak cwall ccode < <(run cp --sparse=always BIG.EXE COPY.EXE)
rm -f COPY.EXE

echo "glypher patch into a ${gb} GB sparse file: exit $code, peak ${peak} KB, ${wall} s" \
     "(cp --sparse=always: peak ${cpeak} KB, ${cwall} s)"
echo "  blocks (512 B) before ${blocks_before}, after ${blocks_after}; size after ${size_after}"
status=0
[ "$code" = 0 ] || { echo "  FAIL: glypher ended with $code"; status=1; }
[ "$peak" -le 65536 ] || { echo "  FAIL: peak over 64 MB"; status=1; }
[ "$size_after" = $((gb * 1024 * 1024 * 1024)) ] || { echo "  FAIL: size changed"; status=1; }
[ "$tail" = TAIL ] || { echo "  FAIL: the end of the file changed"; status=1; }
[ "$patched" -gt 0 ] || { echo "  FAIL: no table at 1048552"; status=1; }
[ "$blocks_after" -le $((blocks_before + 2048)) ] || { echo "  FAIL: holes were filled"; status=1; }

# A dense file of DENSE_MB megabytes (default 512): peak memory, and the time
# over that of a flushed copy of the same file (cp, then sync of the copy;
# glypher flushes its work file before the rename), interleaved, median of 3
# pairs.
mb=${DENSE_MB:-512}
head -c $((mb * 1024 * 1024)) /dev/urandom >DENSE.EXE
ratios=() peaks=()
for _ in 1 2 3; do
  read -r p g _ < <(run "$glypher" SRC.FNT,2 DENSE.EXE,1 +O1048552)
  read -r _ c _ < <(run sh -c 'cp DENSE.EXE COPY.EXE && sync COPY.EXE')
  rm -f COPY.EXE
  peaks+=("$p")
  ratios+=("$(awk -v g="$g" -v c="$c" 'BEGIN { printf "%.2f", (c > 0 ? g / c : 0) }')")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
echo "glypher patch into a ${mb} MB dense file: peak $(median "${peaks[@]}") KB," \
     "time / flushed copy $(median "${ratios[@]}") (pairs: ${ratios[*]})"
[ "$(median "${peaks[@]}")" -le 65536 ] || { echo "  FAIL: peak over 64 MB"; status=1; }
exit $status
