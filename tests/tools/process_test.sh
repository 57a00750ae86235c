#!/usr/bin/env bash
# Runs velmar-cli process on small pictures and checks the pixels it writes.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bmp() { python3 "$tools/testbmp.py" "$@"; }  # write FILE W H R,G,B ... | read FILE
header() { bmp read "$1" | sed -n 1p; }  # "W H BPP COMPRESSION"

# 4 x 2: a colour row and a gray row.
bmp write "$work/in.bmp" 4 2 30,60,90 200,100,0 100,100,100 255,255,255 0,0,0 64,64,64 128,128,128 250,250,250

run() { # expected-rows operations...
  local expected=$1; shift
  "$cli" process "$work/in.bmp" -o "$work/out.bmp" "$@"
  check "process $*" "$expected" "$(bmp read "$work/out.bmp")"
}
run $'4 2 24 0\n60,60,60 100,100,100 100,100,100 255,255,255\n0,0,0 64,64,64 128,128,128 250,250,250' --gray
run $'4 2 24 0\n100,80,60 140,120,100 140,120,100 255,255,255\n40,20,0 104,84,64 168,148,128 255,255,250' --sepia 20
run $'4 2 24 0\n33,61,89 203,101,0 103,101,99 255,255,254\n3,1,0 67,65,63 131,129,127 253,251,249' --rgb 1,0,-1
# Order matters: brightness then gray is not gray then brightness.
run $'4 2 24 0\n161,161,161 185,185,185 201,201,201 255,255,255\n101,101,101 165,165,165 229,229,229 255,255,255' \
  --brightness 40 --gray
run $'4 2 24 0\n161,161,161 201,201,201 201,201,201 255,255,255\n101,101,101 165,165,165 229,229,229 255,255,255' \
  --gray --brightness 40
run $'4 2 24 0\n0,0,0 0,0,0 0,0,0 255,255,255\n0,0,0 0,0,0 255,255,255 255,255,255' --binary 127:0
run $'4 2 24 0\n0,0,0 0,0,0 0,0,0 255,255,255\n0,0,0 0,0,0 0,0,0 255,255,255' --binary 128:1

# Every operation runs and keeps the picture's size.
for op in "--brightness 40" "--contrast -25" "--rgb 20,-10,5" "--gray" "--fs" "--matrix2" "--matrix3" \
          "--matrix4" "--fsmatrix4" "--binary 127:0" "--levels 0,255,255" "--blur" "--noise-blur" "--gauss 3" \
          "--fog" "--depth 97" "--pixelize" "--sepia 20" "--negative" "--mirror h" "--mirror v" "--rotate 180" \
          "--resize 4x2" "--crop 0,0,4,2" "--dither atkinson" "--dither bayer8"; do
  # shellcheck disable=SC2086
  "$cli" process "$work/in.bmp" -o "$work/each.bmp" $op
  check "process $op keeps 4 x 2" "4 2 24 0" "$(header "$work/each.bmp")"
done
"$cli" process "$work/in.bmp" -o "$work/chain.bmp" --brightness 40 --contrast -25 --gray --fs --binary 127:0 \
  --levels 0,255,255 --gauss 3 --depth 97 --sepia 20
check "a chain of operations writes the picture" "4 2 24 0" "$(header "$work/chain.bmp")"

help=$("$cli" process --help)
missing=""
for word in --brightness --contrast --rgb --gray --fs --matrix2 --matrix3 --matrix4 --fsmatrix4 --binary --levels \
            --blur --noise-blur --gauss --fog --depth --pixelize --sepia --size-mm --resize --filter --rotate \
            --mirror --negative --crop --dither --serpentine --step --pixel; do
  case "$help" in *"$word "*) ;; *) missing="$missing $word";; esac
done
check "process --help lists the operations" "" "$missing"

# Exit codes: 2 for wrong arguments, 1 for a failure of the run.
input_before=$(bmp read "$work/in.bmp")
for case in "2 process $work/in.bmp -o $work/x.bmp --frobnicate" \
            "2 process $work/in.bmp -o $work/x.bmp --brightness" \
            "2 process $work/in.bmp -o $work/x.bmp --contrast x" \
            "2 process $work/in.bmp -o $work/x.bmp --gauss 11" \
            "2 process $work/in.bmp -o $work/x.bmp --binary 127" \
            "2 process $work/in.bmp -o $work/x.bmp --levels 0,255" \
            "2 process $work/in.bmp -o $work/x.bmp --rgb 1,2,x" \
            "2 process $work/in.bmp --gray" \
            "2 process -o $work/x.bmp --gray" \
            "2 process $work/in.bmp $work/in.bmp -o $work/x.bmp" \
            "2 process $work/in.bmp -o $work/in.bmp --gray" \
            "1 process $work/missing.bmp -o $work/x.bmp --gray" \
            "1 process $work/in.bmp -o $work/nodir/x.bmp --gray"; do
  code=${case%% *}; bad=${case#* }
  got=0
  # shellcheck disable=SC2086
  $cli $bad >/dev/null 2>"$work/err" || got=$?
  if [ "$got" != "$code" ]; then echo "FAIL '$bad' exits $got, not $code"; fail=1;
  elif [ ! -s "$work/err" ]; then echo "FAIL '$bad' printed no error"; fail=1; else echo "ok   '$bad' exits $code with a message"; fi
done
check "the input survives an output named after it" "$input_before" "$(bmp read "$work/in.bmp")"
[ ! -e "$work/x.bmp" ] || { echo "FAIL a failed run left an output file"; fail=1; }

# Turns, mirrors, the negative and the crop move the pixels exactly.
run $'2 4 24 0\n0,0,0 30,60,90\n64,64,64 200,100,0\n128,128,128 100,100,100\n250,250,250 255,255,255' --rotate 90
run $'4 2 24 0\n250,250,250 128,128,128 64,64,64 0,0,0\n255,255,255 100,100,100 200,100,0 30,60,90' --rotate 180
run $'2 4 24 0\n255,255,255 250,250,250\n100,100,100 128,128,128\n200,100,0 64,64,64\n30,60,90 0,0,0' --rotate 270
run $'4 2 24 0\n255,255,255 100,100,100 200,100,0 30,60,90\n250,250,250 128,128,128 64,64,64 0,0,0' --mirror h
run $'4 2 24 0\n0,0,0 64,64,64 128,128,128 250,250,250\n30,60,90 200,100,0 100,100,100 255,255,255' --mirror v
run $'4 2 24 0\n225,195,165 55,155,255 155,155,155 0,0,0\n255,255,255 191,191,191 127,127,127 5,5,5' --negative
run $'2 2 24 0\n200,100,0 100,100,100\n64,64,64 128,128,128' --crop 1,0,2,2
# In the order given: crop then turn is not turn then crop.
run $'1 2 24 0\n30,60,90\n200,100,0' --crop 0,0,2,1 --rotate 90
run $'2 1 24 0\n0,0,0 30,60,90' --rotate 90 --crop 0,0,2,1

# Nearest doubling repeats every pixel; the size in mm gives the same
# pixels however the step is written (4 mm / (1 x 0.5 mm) = 8 pixels).
doubled=$'8 4 24 0\n30,60,90 30,60,90 200,100,0 200,100,0 100,100,100 100,100,100 255,255,255 255,255,255
30,60,90 30,60,90 200,100,0 200,100,0 100,100,100 100,100,100 255,255,255 255,255,255
0,0,0 0,0,0 64,64,64 64,64,64 128,128,128 128,128,128 250,250,250 250,250,250
0,0,0 0,0,0 64,64,64 64,64,64 128,128,128 128,128,128 250,250,250 250,250,250'
run "$doubled" --resize 8x4 --filter nearest
run "$doubled" --filter nearest --size-mm 4:2 --step 0,5 --pixel 1
run "$doubled" --size-mm 4:2 --step 0.5 --pixel 1 --filter nearest
run "$doubled" --size-mm 4:2 --step 0,25 --pixel 2 --filter nearest
# 4.4 mm / 0.5 mm = 8.8 pixels: rounded to 9; 0.7 mm: 1.4, rounded to 1.
"$cli" process "$work/in.bmp" -o "$work/mm.bmp" --size-mm 4,4:0.7 --step 0.5 --pixel 1
check "--size-mm rounds to the nearest pixel" "9 1 24 0" "$(header "$work/mm.bmp")"
"$cli" process "$work/in.bmp" -o "$work/big.bmp" --resize 11x7
check "--resize (Lanczos) gives the size asked for" "11 7 24 0" "$(header "$work/big.bmp")"

# Every dither leaves black and white at the picture's size, also serpentine.
for kind in atkinson jarvis stucki burkes sierra sierra2 sierra-lite bayer8; do
  for serpentine in "" --serpentine; do
    # shellcheck disable=SC2086
    "$cli" process "$work/big.bmp" -o "$work/dither.bmp" --dither $kind $serpentine
    values=$(bmp read "$work/dither.bmp" | sed 1d | tr ' ' '\n' | sort -u | tr '\n' ' ')
    check "--dither $kind $serpentine: black and white" "0,0,0 255,255,255 " "$values"
  done
done

for case in "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 0.5" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4 --step 0.5 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:0 --step 0.5 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 0 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 0,000 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step -0.5 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 0,,025 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 0.0.25 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 1e-3 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step mm --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 0.5 --pixel 0" \
            "2 process $work/in.bmp -o $work/x.bmp --size-mm 4:2 --step 0.5 --step 0.5 --pixel 1" \
            "2 process $work/in.bmp -o $work/x.bmp --resize 0x5" \
            "2 process $work/in.bmp -o $work/x.bmp --resize 5" \
            "2 process $work/in.bmp -o $work/x.bmp --resize 5,5" \
            "2 process $work/in.bmp -o $work/x.bmp --resize 8x4 --filter cubic" \
            "2 process $work/in.bmp -o $work/x.bmp --filter nearest --filter lanczos --resize 8x4" \
            "2 process $work/in.bmp -o $work/x.bmp --rotate 45" \
            "2 process $work/in.bmp -o $work/x.bmp --rotate" \
            "2 process $work/in.bmp -o $work/x.bmp --mirror x" \
            "2 process $work/in.bmp -o $work/x.bmp --crop 1,2,3" \
            "2 process $work/in.bmp -o $work/x.bmp --crop 0,0,0,1" \
            "2 process $work/in.bmp -o $work/x.bmp --dither floyd" \
            "1 process $work/in.bmp -o $work/x.bmp --crop 3,0,2,2" \
            "1 process $work/in.bmp -o $work/x.bmp --rotate 90 --crop 0,0,4,2" \
            "1 process $work/in.bmp -o $work/x.bmp --size-mm 0,1:2 --step 0.5 --pixel 1" \
            "1 process $work/in.bmp -o $work/x.bmp --size-mm 70000:2 --step 1 --pixel 1"; do
  code=${case%% *}; bad=${case#* }
  got=0
  # shellcheck disable=SC2086
  $cli $bad >/dev/null 2>"$work/err" || got=$?
  if [ "$got" != "$code" ]; then echo "FAIL '$bad' exits $got, not $code"; fail=1;
  elif [ ! -s "$work/err" ]; then echo "FAIL '$bad' printed no error"; fail=1; else echo "ok   '$bad' exits $code with a message"; fi
done
[ ! -e "$work/x.bmp" ] || { echo "FAIL a refused operation left an output file"; fail=1; }

# One limit, checked before any work: 300 x 300 mm at 0,01 mm a pixel is
# 30000 x 30000 pixels, refused before the picture is even opened (here it
# does not exist), as the window's size sheet refuses it.
fails "--size-mm beyond the picture limit is refused before loading" 1 "beyond 400000000 pixels" \
  "$cli" process "$work/missing.bmp" -o "$work/x.bmp" --size-mm 300:300 --step 0,01 --pixel 1
fails "--resize too" 1 "30000 x 30000 pixels" "$cli" process "$work/missing.bmp" -o "$work/x.bmp" --resize 30000x30000

# The help lists every dither choice and every range from the one list.
help=$("$cli" process --help)
for word in atkinson jarvis stucki burkes sierra sierra2 sierra-lite bayer8 "COUNT" "0..10"; do
  check "process --help names $word" yes "$(grep -q -- "$word" <<<"$help" && echo yes)"
done

exit $fail
