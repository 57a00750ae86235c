#!/usr/bin/env bash
# velmar-cli.exe (under wine) makes the same files as the Linux build from
# the same pictures, byte for byte: jobs (DM/PL and G-code), plot files, previews, converted and
# processed pictures, the job's figures, and a job written to standard
# output. Names with letters beyond ASCII work as plain ones do.
#   VELMAR_CLI=build/tools/velmar-cli VELMAR_CLI_WINDOWS=.../velmar-cli.exe \
#     WINE=wine bash same_as_linux_test.sh
source "$(dirname "$0")/lib.sh"
windows=${VELMAR_CLI_WINDOWS:?}
wine=${WINE:-wine}
linux=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
mkdir -p "$work/linux" "$work/windows"

# A picture with gradients, edges and noise: every routine has work to do.
python3 - "$work/photo.bmp" <<'PY'
import random, sys
import testbmp
random.seed(7)
w, h = 96, 64
rows = [[((x * 255) // w, (y * 255) // h, random.randrange(256) if (x // 8 + y // 8) % 2 else 128)
         for x in range(w)] for y in range(h)]
testbmp.write(sys.argv[1], rows)
PY
"$cli" convert "$work/photo.bmp" -o "$work/photo.jpg"
"$cli" convert "$work/photo.bmp" -o "$work/photo.png"
cat >"$work/shape.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="80" height="50">
  <rect x="5" y="5" width="70" height="40" fill="none" stroke="black" stroke-width="3"/>
  <circle cx="40" cy="25" r="12" fill="#444"/>
</svg>
SVG
cp "$work/photo.bmp" "$work/картинка ü.bmp"

# name output-file arguments...  (run in each side's folder, names relative)
cases=(
  "compile BMP|job.bin|compile ../photo.bmp --pixel 2 --passes 3 -o job.bin"
  "compile JPEG moved|job2.bin|compile ../photo.jpg --pixel 1 --passes 2 --origin 10,20 -o job2.bin"
  "compile PNG|job3.bin|compile ../photo.png --pixel 3 --passes 1 -o job3.bin"
  "compile SVG|job4.bin|compile ../shape.svg --pixel 2 --passes 2 -o job4.bin"
  "compile with line ends|job5.txt|compile ../photo.bmp --pixel 2 --passes 2 --lines -o job5.txt"
  "plot file|plot.plt|plt ../photo.bmp --pixel 2 --passes 2 -o plot.plt"
  "preview of a picture|preview.bmp|preview ../photo.jpg --pixel 2 --passes 3 -o preview.bmp"
  "preview of a job|preview2.bmp|preview ../linux/job.bin --pixel 2 --passes 3 --size 96x64 -o preview2.bmp"
  "JPEG written|out.jpg|convert ../photo.bmp -o out.jpg"
  "JPEG read|out.bmp|convert ../photo.jpg -o out.bmp"
  "tone, gray and dither|proc.bmp|process ../photo.jpg -o proc.bmp --brightness 40 --contrast -25 --gray --fs"
  "resampled and dithered|proc2.bmp|process ../photo.bmp -o proc2.bmp --size-mm 30:20 --step 0,025 --pixel 2 --dither jarvis --serpentine"
  "effects|proc3.bmp|process ../photo.bmp -o proc3.bmp --gauss 3 --levels 0,255,255 --sepia 20 --rgb 10,0,-5"
  "turned, mirrored, cropped, to JPEG|proc4.jpg|process ../photo.bmp -o proc4.jpg --rotate 90 --mirror h --negative --crop 2,2,30,20"
  "resized, nearest|proc5.bmp|process ../photo.png -o proc5.bmp --resize 50x30 --filter nearest"
  "G-code, greys|job.nc|compile ../photo.bmp --machine grbl --step 0,1 --pixel 2 --mode gray -o job.nc"
  "G-code, on/off one way, moved|job2.nc|compile ../photo.jpg --machine grbl --step 0.05 --pixel 1 --mode onoff --passes 2 --one-way --feed 1500 --origin 3.5,2.25 -o job2.nc"
  "preview of a G-code job|preview3.bmp|preview ../linux/job.nc -o preview3.bmp"
  "a name beyond ASCII|задание ü.bin|compile ../картинка ü.bmp --pixel 2 --passes 3 -o задание ü.bin"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name output command <<<"$entry"
  read -r -a words <<<"$command"
  # The words of the Unicode case hold a blank: split at the known places.
  if [[ $command == *"картинка ü.bmp"* ]]; then
    words=(compile "../картинка ü.bmp" --pixel 2 --passes 3 -o "задание ü.bin")
  fi
  rm -f "$work/linux/$output" "$work/windows/$output"
  (cd "$work/linux" && "$linux" "${words[@]}") >"$work/linux.err" 2>&1 || true
  (cd "$work/windows" && "$wine" "$windows" "${words[@]}") >"$work/windows.err" 2>&1 || true
  if [ ! -f "$work/linux/$output" ]; then
    echo "FAIL $name: the Linux build made no $output: $(cat "$work/linux.err")"; fail=1
  elif [ ! -f "$work/windows/$output" ]; then
    echo "FAIL $name: velmar-cli.exe made no $output: $(cat "$work/windows.err")"; fail=1
  elif ! cmp -s "$work/linux/$output" "$work/windows/$output"; then
    echo "FAIL $name: $output differs: $(cmp "$work/linux/$output" "$work/windows/$output" | head -1)"; fail=1
  else
    echo "ok   $name ($(stat -c %s "$work/linux/$output") bytes)"
  fi
done
cmp -s "$work/linux/job.bin" "$work/linux/задание ü.bin" || { echo "FAIL the name beyond ASCII gives another job"; fail=1; }

# What goes to standard output: the figures, and a job as bytes (no CR added).
(cd "$work" && "$linux" info photo.bmp --pixel 2 --passes 3) >"$work/linux/info.txt"
(cd "$work" && "$wine" "$windows" info photo.bmp --pixel 2 --passes 3) >"$work/windows/info.txt" 2>/dev/null
check "figures on standard output" "$(cat "$work/linux/info.txt")" "$(cat "$work/windows/info.txt")"
(cd "$work" && "$linux" info linux/job2.nc) >"$work/linux/info2.txt"
(cd "$work" && "$wine" "$windows" info linux/job2.nc) >"$work/windows/info2.txt" 2>/dev/null
check "G-code figures and time on standard output" "$(cat "$work/linux/info2.txt")" "$(cat "$work/windows/info2.txt")"
(cd "$work" && "$wine" "$windows" compile photo.bmp --pixel 2 --passes 3) >"$work/windows/stdout.bin" 2>/dev/null
if cmp -s "$work/linux/job.bin" "$work/windows/stdout.bin"; then echo "ok   job on standard output"
else echo "FAIL job on standard output differs from the job file"; fail=1; fi
exit $fail
