#!/usr/bin/env bash
# velmar-cli info and preview as a user runs them: the figures against a
# count made here from the compiled lines, the preview against the picture.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# BMPs from rows of greys, top row first (24-bit, bottom-up rows), and the
# greys of a 24-bit BMP back as rows of "B,G,R" values.
python3 - "$work" <<'PY'
import random, sys
from testbmp import grey as bmp
work = sys.argv[1]
bmp(work + "/four.bmp", [[0, 128, 170, 255]])
rng = random.Random(7)
# Black and white only: at one pass the preview is the picture itself. Big
# enough for a job of more than 64000 bytes, with runs on both borders.
bw = [[rng.choice((0, 255)) for x in range(150)] for y in range(60)]
bw[0] = [0] * 150
bw[1][0] = bw[1][149] = 0
bmp(work + "/bw.bmp", bw)
PY
pixels() { python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
off, = struct.unpack_from("<I", b, 10)
w, h = struct.unpack_from("<ii", b, 18)
bpp, = struct.unpack_from("<H", b, 28)
stride = (w * 3 + 3) // 4 * 4
print(bpp, w, h)
for y in range(h - 1, -1, -1):
    print(" ".join(str(b[off + y * stride + 3 * x + 2]) if len(set(b[off + y * stride + 3 * x: off + y * stride + 3 * x + 3])) == 1
                   else "rgb" for x in range(w)))
PY
}
# The figures counted here from a job's text lines, by the print run's rule.
figures() { python3 - "$1" <<'PY'
import re, sys
lines = open(sys.argv[1], "rb").read().decode("ascii").split("\n")[:-1]
total = block = handshakes = runs = length = 0
for l in lines:
    total += len(l); block += len(l)
    if block > 64000: handshakes += 1; block = 0
    m = re.fullmatch(r"U(\d+),(\d+) D\1,\2 D\1,(\d+) U\1,\3 ", l)
    if m: runs += 1; length += abs(int(m.group(3)) - int(m.group(2)))
print(f"lines: {len(lines)}\nbytes: {total}\nhandshakes: {handshakes}\nruns: {runs}\nburn_length: {length}\n"
      f"wire_seconds: {-(-total * 10 // 9600)}")
PY
}

# info on the worked example: seven lines, 111 bytes, runs of 30, 10, 10 units.
out=$("$cli" info "$work/four.bmp" --pixel 10 --passes 2)
check "info PICTURE, worked example" "$(printf '%s\n' 'lines: 7' 'bytes: 111' 'handshakes: 0' 'runs: 3' 'burn_length: 50' \
  'wire_seconds: 1' 'width_units: 40' 'height_units: 10')" "$(head -8 <<<"$out")"
check "info PICTURE: one free line after the keys" "at least 0:00:01 on the wire" "$(sed -n 9p <<<"$out" | cut -c1-28)"
check "info PICTURE: nothing more" "9" "$(wc -l <<<"$out" | tr -d ' ')"

for n in 1 3; do
  "$cli" compile "$work/bw.bmp" --pixel 7 --passes $n --lines -o "$work/bw$n.txt"
  "$cli" compile "$work/bw.bmp" --pixel 7 --passes $n -o "$work/bw$n.dmpl"
  expected=$(figures "$work/bw$n.txt")
  check "info PICTURE at N $n counts what compile writes" "$expected" "$("$cli" info "$work/bw.bmp" --pixel 7 --passes $n | head -6)"
  check "info PICTURE at N $n: extent" "$(printf 'width_units: 1050\nheight_units: 420')" \
    "$("$cli" info "$work/bw.bmp" --pixel 7 --passes $n | sed -n 7,8p)"
  check "info JOBFILE at N $n, back to back" "$expected" "$("$cli" info "$work/bw$n.dmpl" | head -6)"
  check "info JOBFILE at N $n, --lines" "$expected" "$("$cli" info "$work/bw$n.txt" --lines | head -6)"
  check "info JOBFILE has no extent" "" "$("$cli" info "$work/bw$n.dmpl" | grep _units || true)"
done
# The counts above are only worth something if the job crosses the limit.
check "the test job waits for handshakes" "yes" "$("$cli" info "$work/bw3.dmpl" | awk '/^handshakes:/ { print ($2 > 1 ? "yes" : "no") }')"

# preview: a black-and-white picture at one pass is the picture; the same
# from the job file with its size; the worked row at N 2.
"$cli" convert "$work/bw.bmp" -o "$work/bw-copy.bmp" >/dev/null
out=$("$cli" preview "$work/bw.bmp" --pixel 7 --passes 1 -o "$work/bw-preview.bmp")
check "preview names what it wrote" "$work/bw-preview.bmp: 150 x 60" "$out"
check "preview of a two-level picture at N 1 is the picture" "$(pixels "$work/bw-copy.bmp")" "$(pixels "$work/bw-preview.bmp")"
cmp -s "$work/bw-copy.bmp" "$work/bw-preview.bmp" && echo "ok   ... byte for byte" || { echo "FAIL preview file differs from the picture's"; fail=1; }
"$cli" compile "$work/bw.bmp" --pixel 7 --passes 1 -o "$work/bw1.dmpl"
"$cli" preview "$work/bw1.dmpl" --pixel 7 --passes 1 --size 150x60 -o "$work/bw-job.bmp" >/dev/null
cmp -s "$work/bw-preview.bmp" "$work/bw-job.bmp" && echo "ok   preview JOBFILE = preview PICTURE" || { echo "FAIL preview JOBFILE differs"; fail=1; }
"$cli" preview "$work/bw3.txt" --lines --pixel 7 --passes 3 --size 150x60 -o "$work/bw3-lines.bmp" >/dev/null
"$cli" preview "$work/bw.bmp" --pixel 7 --passes 3 -o "$work/bw3-picture.bmp" >/dev/null
cmp -s "$work/bw3-lines.bmp" "$work/bw3-picture.bmp" && echo "ok   preview JOBFILE --lines at N 3" || { echo "FAIL preview --lines differs"; fail=1; }

"$cli" preview "$work/four.bmp" --pixel 10 --passes 2 -o "$work/four-preview" >/dev/null
check "preview at N 2: both passes, one, both, none" "$(printf '24 4 1\n0 128 0 255')" "$(pixels "$work/four-preview.bmp")"
"$cli" preview "$work/four.bmp" --pixel 10 --passes 2 -o "$work/four.JPG" >/dev/null
check "preview to .JPG writes JPEG data" "ffd8ff" "$(head -c 3 "$work/four.JPG" | od -An -tx1 | tr -d ' \n')"

# Errors: a damaged job names its line (0 is the header); usage errors exit 2.
sed 's/^U10,30 D10,30 D10,20 U10,20 $/U10,30 D10,30 D10,2O U10,20 /' >"$work/damaged.txt" \
  < <("$cli" compile "$work/four.bmp" --pixel 10 --passes 2 --lines)
fails "info: damaged job" 1 "damaged.txt: line 2: not a run line" "$cli" info "$work/damaged.txt" --lines
fails "preview: damaged job" 1 "damaged.txt: line 2: not a run line" \
  "$cli" preview "$work/damaged.txt" --lines --pixel 10 --passes 2 --size 4x1 -o "$work/damaged.bmp"
[ -e "$work/damaged.bmp" ] && { echo "FAIL a failed preview left a file"; fail=1; }
# A job never holds a line break: a file with line ends is read by its lines
# whether or not --lines is given, LF or CR LF.
sed 's/$/\r/' "$work/bw1.txt" >"$work/bw1-crlf.txt"
check "info: a --lines file without --lines" "$("$cli" info "$work/bw1.txt" --lines)" "$("$cli" info "$work/bw1.txt")"
check "info: CR LF line ends" "$("$cli" info "$work/bw1.txt" --lines)" "$("$cli" info "$work/bw1-crlf.txt")"
fails "info: a job needs no --pixel" 2 "needs no --pixel" "$cli" info "$work/bw1.dmpl" --pixel 7
fails "info: a picture needs --pixel" 2 "missing option --pixel" "$cli" info "$work/bw.bmp" --passes 1
fails "info: --lines with a picture" 2 "--lines is for job files" "$cli" info "$work/bw.bmp" --pixel 1 --passes 1 --lines
fails "preview: a job needs --size" 2 "missing option --size" "$cli" preview "$work/bw1.dmpl" --pixel 7 --passes 1 -o "$work/x.bmp"
fails "preview: --size is WxH" 2 "--size must be WxH" "$cli" preview "$work/bw1.dmpl" --pixel 7 --passes 1 --size 150 -o "$work/x.bmp"
fails "preview: --size too large" 2 "larger than a picture may be" \
  "$cli" preview "$work/bw1.dmpl" --pixel 7 --passes 1 --size 60000x60000 -o "$work/x.bmp"
fails "preview: --size with a picture" 2 "--size is for job files" \
  "$cli" preview "$work/bw.bmp" --pixel 7 --passes 1 --size 1x1 -o "$work/x.bmp"
fails "preview: needs -o" 2 "missing option --output" "$cli" preview "$work/bw.bmp" --pixel 7 --passes 1
cp "$work/bw.bmp" "$work/keep.bmp"
fails "preview: not over its input" 2 "is the input file" "$cli" preview "$work/keep.bmp" --pixel 7 --passes 1 -o "$work/keep.bmp"
cmp -s "$work/bw.bmp" "$work/keep.bmp" && echo "ok   ... the input is untouched" || { echo "FAIL the input was changed"; fail=1; }
mkfifo "$work/fifo"
fails "info: a FIFO is refused, not waited on" 1 "is not a regular file" "$cli" info "$work/fifo"
fails "info: missing file" 1 "cannot open" "$cli" info "$work/missing.bmp" --pixel 1 --passes 1
fails "preview: missing file" 1 "cannot open" "$cli" preview "$work/missing.dmpl" --pixel 1 --passes 1 -o "$work/x.bmp"
[ -e "$work/x.bmp" ] && { echo "FAIL a failed preview left a file"; fail=1; }

exit $fail
