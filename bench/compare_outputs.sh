#!/usr/bin/env bash
# Compares what two builds of velmar-cli make of the same pictures, byte for
# byte: jobs (raw and --lines), plot files, converted pictures and processed
# pictures. Used to check that a change left every output as it was.
#   bench/compare_outputs.sh OLD_CLI NEW_CLI [PICTURE...]
# Without pictures it makes a few with ImageMagick (scripts/setup --bench).
set -euo pipefail
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=("$@")
if [ ${#pictures[@]} -eq 0 ]; then
  convert logo: -resize 300x200 -swirl 90 "$work/swirl.bmp"
  convert rose: -resize 257x131\! -quality 90 "$work/rose.jpg"
  convert -size 97x61 gradient:black-white -type TrueColorAlpha "BMP3:$work/alpha32.bmp"
  convert rose: -resize 64x40\! -colors 16 -type Palette "BMP3:$work/palette.bmp"
  convert logo: -resize 320x240 "$work/logo.jpg"
  pictures=("$work"/swirl.bmp "$work"/rose.jpg "$work"/alpha32.bmp "$work"/palette.bmp "$work"/logo.jpg)
fi
same=0 differ=0
check() {  # name, then the verb and its words with OUT where the output goes
  local name=$1; shift
  local a=() b=()
  for w in "$@"; do a+=("${w//OUT/$work/old-$name}"); b+=("${w//OUT/$work/new-$name}"); done
  "$old" "${a[@]}" >"$work/old-$name.stdout" 2>/dev/null || echo "exit $?" >>"$work/old-$name.stdout"
  "$new" "${b[@]}" >"$work/new-$name.stdout" 2>/dev/null || echo "exit $?" >>"$work/new-$name.stdout"
  for f in "$work/old-$name"*; do
    local g=${f/old-$name/new-$name}
    [ "${f##*.}" = stdout ] && continue
    if cmp -s "$f" "$g"; then same=$((same + 1)); else differ=$((differ + 1)); echo "DIFFERS: $name (${f##*/})"; fi
  done
}
for p in "${pictures[@]}"; do
  n=$(basename "$p")
  for pn in "1 1" "3 4" "10 2" "2 11"; do
    set -- $pn
    check "$n-compile-$1-$2.job" compile "$p" --pixel "$1" --passes "$2" -o OUT
    check "$n-lines-$1-$2.txt" compile "$p" --pixel "$1" --passes "$2" -o OUT --lines
    check "$n-plt-$1-$2.plt" plt "$p" --pixel "$1" --passes "$2" -o OUT
  done
  check "$n-convert.bmp" convert "$p" -o OUT
  check "$n-convert.jpg" convert "$p" -o OUT
  check "$n-gray-fs.bmp" process "$p" -o OUT --gray --fs
  check "$n-tone.bmp" process "$p" -o OUT --brightness 40 --contrast -25 --rgb 10,0,-5
  check "$n-effects.bmp" process "$p" -o OUT --gauss 3 --sepia 20 --binary 127:1
  check "$n-levels.jpg" process "$p" -o OUT --levels 0,255,8
done
echo "$same outputs identical, $differ differ"
[ "$differ" -eq 0 ]
