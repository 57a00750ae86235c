#!/usr/bin/env bash
# Runs velmar-cli as a user would and checks its output byte for byte.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A 4 x 1 BMP: black, gray 128, gray 170, white (24-bit, bottom-up rows).
python3 -c 'import sys, testbmp; testbmp.grey(sys.argv[1], [[0, 128, 170, 255]])' "$work/four.bmp"

out=$("$cli" compile "$work/four.bmp" --pixel 10 --passes 2 --lines)
expected=$(printf '%s\n' ";:H ECN A U  " "U5,0 D5,0 D5,30 U5,30 " "U10,30 D10,30 D10,20 U10,20 " \
  "U10,10 D10,10 D10,0 U10,0 " "U0,10000 " "U0,0 " "UF @    ")
check "compile --lines worked example" "$expected" "$out"

"$cli" compile "$work/four.bmp" --pixel 10 --passes 2 -o "$work/job.txt"
check "compile -o writes the lines back to back" \
  ";:H ECN A U  U5,0 D5,0 D5,30 U5,30 U10,30 D10,30 D10,20 U10,20 U10,10 D10,10 D10,0 U10,0 U0,10000 U0,0 UF @    ." \
  "$(cat "$work/job.txt"; echo -n .)"
check "compile -o ends with the trailer's four blanks" "UF @    ." "$(tail -c 8 "$work/job.txt"; echo -n .)"

# The plot export: the worked example byte for byte, CR LF after every line.
"$cli" plt "$work/four.bmp" --pixel 10 --passes 2 -o "$work/four" >"$work/plt.out"
check "plt names the file it wrote" "$work/four.plt" "$(cat "$work/plt.out")"
expected_plt=$(printf '%s\r\n' "IN;" VS32,{1..8}";" "WU0;" PW0.350,{1..8}";" "SP1;" "LT;" \
  "PU5 0;" "PD5 0;" "PD5 30;" "PU5 30;" "PU10 30;" "PD10 30;" "PD10 20;" "PU10 20;" \
  "PU10 10;" "PD10 10;" "PD10 0;" "PU10 0;" "LT;" "SP0;"; echo -n .)
check "plt worked example" "$expected_plt" "$(cat "$work/four.plt"; echo -n .)"
"$cli" plt "$work/four.bmp" --pixel 10 --passes 2 -o "$work/notes.txt" >/dev/null
check "plt keeps another extension" "$(cat "$work/four.plt")" "$(cat "$work/notes.txt")"

# convert: the window's load and save, JPEG by content and by a name in any case.
"$cli" convert "$work/four.bmp" -o "$work/photo.JPG" >/dev/null
check "convert to .JPG writes JPEG data" "ffd8ff" "$(head -c 3 "$work/photo.JPG" | od -An -tx1 | tr -d ' \n')"
out=$("$cli" convert "$work/photo.JPG" -o "$work/back")
check "convert reads a JPEG named .JPG and adds .bmp" "$work/back.bmp: 4 x 1" "$out"
check "convert writes a 24-bit BMP" "BM" "$(head -c 2 "$work/back.bmp")"
"$cli" convert "$work/four.bmp" -o "$work/copy.gif" >/dev/null
check "convert keeps .gif and writes BMP data" "$(cat "$work/four.bmp" | od -An -tx1 | tail -c 40)" \
  "$(cat "$work/copy.gif" | od -An -tx1 | tail -c 40)"
cp "$work/photo.JPG" "$work/photo.bmp"
out=$("$cli" compile "$work/photo.bmp" --pixel 10 --passes 2 --lines | head -1)
check "compile takes a JPEG whatever its name" ";:H ECN A U  " "$out"

head -c 40 "$work/four.bmp" >"$work/cut.bmp"
: >"$work/zero.bmp"
# Exit codes: 1 for a failure of the run, 2 for wrong arguments; each case
# must give exactly its code and say something on stderr.
expect_exit() { # code command...
  local code=$1; shift
  local got=0
  timeout 20 "$cli" "$@" >/dev/null 2>"$work/err" || got=$?
  if [ "$got" != "$code" ]; then echo "FAIL '$*' exits $got, not $code: $(cat "$work/err")"; fail=1;
  elif [ ! -s "$work/err" ]; then echo "FAIL '$*' printed no error"; fail=1;
  else echo "ok   '$*' exits $code: $(head -1 "$work/err")"; fi
}
expect_exit 1 convert "$work/cut.bmp" -o "$work/x.bmp"
expect_exit 1 convert "$work/zero.bmp" -o "$work/x.bmp"
expect_exit 1 convert "$work" -o "$work/x.bmp"
expect_exit 1 convert "$work/four.bmp" -o "$work/no/such/x.bmp"
expect_exit 1 plt "$work/four.bmp" --pixel 1 --passes 1 -o "$work/no/such/x.plt"
expect_exit 2 plt "$work/four.bmp" --pixel 1 --passes 1
expect_exit 2 compile
expect_exit 2 compile "$work/four.bmp" --pixel 0 --passes 1
expect_exit 2 compile "$work/four.bmp" --pixel x --passes 1
expect_exit 1 compile "$work/missing.bmp" --pixel 1 --passes 1
expect_exit 2 frobnicate
[ -e "$work/x.bmp" ] && { echo "FAIL a failed convert left a file"; fail=1; }

# Only regular files are read: a pipe would keep the loader waiting for ever,
# /dev/zero would be read until memory runs out.
mkfifo "$work/pipe.bmp"
ln -s /dev/zero "$work/devzero.bmp"
expect_exit 1 convert "$work/pipe.bmp" -o "$work/x.bmp"
expect_exit 1 compile "$work/devzero.bmp" --pixel 1 --passes 1
rm -f "$work/pipe.bmp" "$work/devzero.bmp"

# An output that is the input file, by any name, is refused and the picture
# stays as it was.
cp "$work/four.bmp" "$work/keep.bmp"
cp "$work/four.bmp" "$work/pic.plt"
ln -s keep.bmp "$work/alias.bmp"
before=$(od -An -tx1 "$work/keep.bmp")
expect_exit 2 compile "$work/keep.bmp" --pixel 1 --passes 1 -o "$work/keep.bmp"
expect_exit 2 compile "$work/keep.bmp" --pixel 1 --passes 1 -o "$work/alias.bmp"
expect_exit 2 convert "$work/alias.bmp" -o "$work/keep.bmp"
expect_exit 2 convert "$work/keep.bmp" -o "$work/keep"
expect_exit 2 plt "$work/pic.plt" --pixel 1 --passes 1 -o "$work/pic.plt"
check "the input survives outputs named after it" "$before" "$(od -An -tx1 "$work/keep.bmp")"
check "the plot input survives" "$(od -An -tx1 "$work/four.bmp")" "$(od -An -tx1 "$work/pic.plt")"

# A write that the system stops part way (here a file-size limit, as a full
# disk would) leaves the old file and no partial one.
python3 - "$work/big.bmp" <<'PY'
import struct, sys
w, h = 300, 200
row = bytes((x * 7 + y * 13) % 256 for y in range(1) for x in range(w * 3))
data = b"".join(bytes((b + y * 29) % 256 for b in row) for y in range(h))
hdr = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(hdr + dib + data)
PY
mkdir "$work/limited"
printf 'old picture' >"$work/limited/out.bmp"
printf 'old job' >"$work/limited/job.txt"
for run in "convert $work/big.bmp -o $work/limited/out.bmp" \
           "compile $work/big.bmp --pixel 1 --passes 4 -o $work/limited/job.txt"; do
  # shellcheck disable=SC2086
  if sh -c 'ulimit -f 16; "$@"' sh "$cli" $run >/dev/null 2>&1; then echo "FAIL '$run' was not stopped"; fail=1;
  else echo "ok   '$run' stopped by the limit"; fi
done
check "a stopped convert keeps the old picture" "old picture" "$(cat "$work/limited/out.bmp")"
check "a stopped compile keeps the old job" "old job" "$(cat "$work/limited/job.txt")"
check "a stopped run leaves no partial file" "job.txt out.bmp" "$(ls -A "$work/limited" | tr '\n' ' ' | sed 's/ $//')"
"$cli" compile "$work/big.bmp" --pixel 1 --passes 4 -o "$work/limited/job.txt"
check "the job written over an old one is the job" "$("$cli" compile "$work/big.bmp" --pixel 1 --passes 4)" \
  "$(cat "$work/limited/job.txt")"

# More kinds in: a PNG written by convert compiles to the same job as its BMP,
# whatever its name says.
"$cli" convert "$work/four.bmp" -o "$work/four.png" >/dev/null
check "convert -o x.png writes a PNG" "89504e47" "$(head -c 4 "$work/four.png" | od -An -tx1 | tr -d ' \n')"
cp "$work/four.png" "$work/four-png.bmp"
check "a PNG compiles as its BMP did" "$("$cli" compile "$work/four.bmp" --pixel 10 --passes 2 --lines)" \
  "$("$cli" compile "$work/four-png.bmp" --pixel 10 --passes 2 --lines)"

# A damaged picture is refused unless accepted: a JPEG cut short.
python3 - "$work/wide.bmp" <<'PY'
import struct, sys
w, h = 64, 32
row = bytes((x * 4 + y * 3) % 256 for x in range(w) for y in [0] for _ in range(3))
data = b"".join(bytes(((x * 4 + y * 3) % 256, (x * 2) % 256, (y * 8) % 256)) * 1 for y in range(h) for x in range(w))
stride = w * 3
data = b"".join(data[y * stride:(y + 1) * stride] for y in range(h))
hdr = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(hdr + dib + data)
PY
"$cli" convert "$work/wide.bmp" -o "$work/wide.jpg" >/dev/null
head -c $(( $(stat -c %s "$work/wide.jpg") - 200 )) "$work/wide.jpg" > "$work/cut.jpg"
code=0
err=$("$cli" compile "$work/cut.jpg" --pixel 1 --passes 1 -o "$work/cut.txt" 2>&1) || code=$?
check "a damaged JPEG is refused" 1 "$code"
check "the refusal names the damage" "yes" "$(grep -q 'damaged: Premature end of JPEG file' <<<"$err" && echo yes)"
check "nothing is written for it" "no" "$([ -e "$work/cut.txt" ] && echo yes || echo no)"
code=0
err=$("$cli" compile "$work/cut.jpg" --accept-damaged --pixel 1 --passes 1 -o "$work/cut.txt" 2>&1) || code=$?
check "--accept-damaged loads it" 0 "$code"
check "with a warning" "yes" "$(grep -q '^warning: .*damaged' <<<"$err" && echo yes)"

# A GIF cut short is damaged as a cut JPEG is: refused, or loaded with a
# warning. A blank 40 x 30 GIF, every pixel white; the cut one ends after a
# third of its pixels.
python3 - "$work/blank.gif" "$work/cutblank.gif" <<'PY'
import struct, sys
w, h = 40, 30
codes = []
for _ in range(w * h):
    codes += [4, 1]  # clear, then palette entry 1 (white)
codes.append(5)
bits = count = 0
data = bytearray()
for c in codes:
    bits |= c << count
    count += 3
    while count >= 8:
        data.append(bits & 0xFF); bits >>= 8; count -= 8
if count:
    data.append(bits & 0xFF)
g = b"GIF89a" + struct.pack("<HH", w, h) + b"\xf1\0\0" + b"\0\0\0\xff\xff\xff\x80\x80\x80\x40\x40\x40"
g += b"," + struct.pack("<HHHH", 0, 0, w, h) + b"\0\x02"
for i in range(0, len(data), 255):
    block = data[i:i + 255]
    g += bytes([len(block)]) + block
g += b"\0;"
open(sys.argv[1], "wb").write(g)
open(sys.argv[2], "wb").write(g[:len(g) // 3])
PY
check "the whole GIF burns nothing" "runs: 0" "$("$cli" info "$work/blank.gif" --pixel 1 --passes 1 | grep '^runs:')"
fails "a GIF cut short is refused" 1 "damaged: The GIF file ends before its picture does" \
  "$cli" info "$work/cutblank.gif" --pixel 1 --passes 1
out=$("$cli" info "$work/cutblank.gif" --accept-damaged --pixel 1 --passes 1 2>"$work/err")
check "accepted, what it lacks is left white and burns nothing" "runs: 0" "$(grep '^runs:' <<<"$out")"
check "with a warning" "yes" "$(grep -q '^warning: .*damaged' "$work/err" && echo yes)"

# An SVG draws only what it holds: a picture it names outside itself (a
# file beside it, itself, a pipe) is named in a warning and left out, at once.
mkdir -p "$work/art" "$work/private"
"$cli" convert "$work/four.bmp" -o "$work/private/secret.png" >/dev/null
mkfifo "$work/art/pipe"
cat >"$work/art/logo.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="10">
<image x="0" y="0" width="10" height="10" xlink:href="$work/private/secret.png"/>
<image x="10" y="0" width="10" height="10" xlink:href="$work/art/logo.svg"/>
<image x="20" y="0" width="10" height="10" xlink:href="$work/art/pipe"/>
<image x="30" y="0" width="10" height="10" xlink:href="/dev/stdin"/>
</svg>
SVG
code=0
out=$(cd "$work/art" && timeout 20 "$cli" info logo.svg --pixel 1 --passes 1 2>"$work/err" </dev/null) || code=$?
check "an SVG with outside pictures loads at once" 0 "$code"
check "and burns nothing of them" "runs: 0" "$(grep '^runs:' <<<"$out")"
check "each is named in a warning" 4 "$(grep -c 'outside itself; that part is left out' "$work/err")"

# The same pictures named by an SVG hidden in an embedded "PNG" (after a long
# comment, where a look at its first bytes does not find it).
inner="<!--$(printf '%02000d' 0)--><svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">"
for target in "$work/private/secret.png" "$work/art/hidden.svg" "$work/art/pipe"; do
  inner+="<image width=\"10\" height=\"10\" xlink:href=\"$target\"/>"
done
inner+="</svg>"
cat >"$work/art/hidden.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">
<image width="10" height="10" xlink:href="data:image/png;base64,$(printf '%s' "$inner" | base64 -w0)"/>
</svg>
SVG
code=0
out=$(cd "$work/art" && timeout 20 "$cli" info hidden.svg --pixel 1 --passes 1 2>"$work/err" </dev/null) || code=$?
check "an SVG hidden in an embedded picture loads at once" 0 "$code"
check "and burns nothing its pictures name" "runs: 0" "$(grep '^runs:' <<<"$out")"
check "each is named in a warning" 3 "$(grep -c 'outside itself; that part is left out' "$work/err")"

# Names are bytes: an input and an output named with a byte that is no UTF-8,
# by every verb that writes a picture, a G-code job's preview included.
cp "$work/four.bmp" "$work/in"$'\xff'".bmp"
"$cli" compile "$work/four.bmp" --machine grbl --step 0.1 --pixel 1 -o "$work/in"$'\xff'".gcode"
byte_names() { # label verb input arguments...
  local label=$1 verb=$2 input=$3; shift 3
  local output="$work/$label"$'\xfe'".png" out
  out=$("$cli" "$verb" "$input" "$@" -o "$output")
  check "$label: a name that is no UTF-8 is read and written as given" "$output: 4 x 1" "$out"
  check "$label: the file has exactly that name" "yes" "$([ -f "$output" ] && echo yes)"
}
byte_names convert convert "$work/in"$'\xff'".bmp"
byte_names preview preview "$work/in"$'\xff'".bmp" --pixel 1 --passes 1
byte_names preview-gcode preview "$work/in"$'\xff'".gcode"
byte_names preview-grbl preview "$work/in"$'\xff'".bmp" --machine grbl --step 0.1 --pixel 1

# Output names: a folder is refused before any work; the name written is
# said; a link is written through whether its file exists yet or not.
mkdir "$work/folder"
refuses_folder() { # label verb-and-arguments... (-o the folder comes last)
  local label=$1; shift
  fails "$label refuses a folder as its output" 2 "is a folder" "$cli" "$@" -o "$work/folder"
}
refuses_folder convert convert "$work/four.bmp"
refuses_folder process process "$work/four.bmp" --gray
refuses_folder plt plt "$work/four.bmp" --pixel 1 --passes 1
refuses_folder "preview of a picture" preview "$work/four.bmp" --pixel 1 --passes 1
refuses_folder "preview of a G-code job" preview "$work/in"$'\xff'".gcode"
refuses_folder "preview of a picture for GRBL" preview "$work/four.bmp" --machine grbl --step 0.1 --pixel 1
check "nothing was written beside it" "no" "$([ -e "$work/folder.bmp" ] || [ -e "$work/folder.plt" ] && echo yes || echo no)"
out=$("$cli" process "$work/four.bmp" -o "$work/grey" --gray)
check "process says the name it wrote" "$work/grey.bmp: 4 x 1" "$out"
ln -s "$work/live-target.bmp" "$work/live.bmp"
cp "$work/four.bmp" "$work/live-target.bmp"
ln -s "$work/dangling-target.bmp" "$work/dangling.bmp"
for link in live dangling; do
  "$cli" convert "$work/four.bmp" -o "$work/$link.bmp" >/dev/null
  check "a $link link stays a link" "yes" "$([ -L "$work/$link.bmp" ] && echo yes)"
  check "and its file is written" "BM" "$(head -c 2 "$work/$link-target.bmp")"
done

# The help lists every kind of picture that loads.
help=$("$cli" --help)
for kind in BMP JPEG PNG GIF TIFF WebP SVG; do
  check "velmar-cli --help names $kind" "yes" "$(grep -q "$kind" <<<"$help" && echo yes)"
done

# Every verb explains itself on --help, on standard output, and exits 0.
for verb in compile plt convert send info preview; do
  code=0
  help=$("$cli" "$verb" --help) || code=$?
  check "$verb --help exits 0" 0 "$code"
  check "$verb --help shows its usage" "usage: velmar-cli $verb" "$(head -n 1 <<<"$help" | cut -d' ' -f1-3)"
done

exit $fail
