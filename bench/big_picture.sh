#!/usr/bin/env bash
# The largest picture the loader accepts: 20000 x 20000 at 24 bits, a 1.2 GB
# BMP. Loads, compiles and saves it with velmar-cli and prints the time and
# peak resident memory of each run (from /usr/bin/time). A manual run, not a
# test: it needs about 4 GB of disk in DIR and 3 GB of memory.
#   bench/big_picture.sh [DIR]   (default /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build -j2 velmar-cli >/dev/null
cli=$PWD/build/tools/velmar-cli
dir=$(mktemp -d "${1:-/tmp}/velmar-big-XXXXXX")
trap 'rm -rf "$dir"' EXIT

# Light-to-dark ramps that shift every 500 rows, so the job has a few runs a row.
python3 - "$dir/big.bmp" <<'PY'
import struct, sys
w = h = 20000
stride = w * 3
header = b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54)
header += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0)
rows = []
for band in range(8):
    row = bytearray()
    for x in range(w):
        v = ((x + band * 1500) * 255 // 5000) % 256
        row += bytes((v, (v + 40) % 256, 255 - v))
    rows.append(bytes(row))
with open(sys.argv[1], "wb") as f:
    f.write(header)
    for y in range(h):
        f.write(rows[(y // 500) % 8])
PY
ls -l "$dir/big.bmp"
sync  # so that the first run does not wait for the generator's writes to reach the disk

run() { # label command...
  local label=$1; shift
  sync
  /usr/bin/time -f "%e %M" -o "$dir/time" "$@" >/dev/null
  read -r seconds kilobytes <"$dir/time"
  printf '%-34s %7.2f s   peak %7.0f MiB\n' "$label" "$seconds" "$(echo "$kilobytes / 1024" | bc -l)"
}
run "convert BMP -> BMP" "$cli" convert "$dir/big.bmp" -o "$dir/copy.bmp"
rm -f "$dir/copy.bmp"
run "process --gray (BMP in and out)" "$cli" process "$dir/big.bmp" -o "$dir/gray.bmp" --gray
rm -f "$dir/gray.bmp"
run "compile --pixel 1 --passes 4" "$cli" compile "$dir/big.bmp" --pixel 1 --passes 4 -o "$dir/job.txt"
ls -l "$dir/job.txt"
