#!/usr/bin/env bash
# velmar-cli --origin and --limit as a user runs them: the runs moved by
# exactly the origin in every verb, nothing else changed, and a job past the
# machine's limits refused before anything is written.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

python3 - "$work" <<'PY'
import random, sys
from testbmp import grey as bmp
work = sys.argv[1]
bmp(work + "/four.bmp", [[0, 128, 170, 255]])
rng = random.Random(11)
bmp(work + "/grey.bmp", [[rng.randrange(256) for x in range(37)] for y in range(23)])
PY
# Moves every run of a job (DM/PL lines, or plot lines) by Y,X; the other
# lines as they are.
moved() { python3 - "$1" "$2" "$3" <<'PY'
import re, sys
dy, dx = int(sys.argv[2]), int(sys.argv[3])
out = []
for l in open(sys.argv[1], "rb").read().decode("ascii").split("\n")[:-1]:
    m = re.fullmatch(r"U(\d+),(\d+) D\1,\2 D\1,(\d+) U\1,\3 ", l)
    p = re.fullmatch(r"(P[UD])(\d+) (\d+);(\r?)", l)
    if m:
        y, a, b = int(m.group(1)) + dy, int(m.group(2)) + dx, int(m.group(3)) + dx
        l = f"U{y},{a} D{y},{a} D{y},{b} U{y},{b} "
    elif p and not l.startswith("PW"):
        l = f"{p.group(1)}{int(p.group(2)) + dy} {int(p.group(3)) + dx};{p.group(4)}"
    out.append(l)
sys.stdout.write("\n".join(out) + "\n")
PY
}

# The worked row at P 10, N 2, started at Y 100, X 7: the runs move, the
# header, the lift, the stop return and the trailer stay.
got=$("$cli" compile "$work/four.bmp" --pixel 10 --passes 2 --origin 100,7 --lines | sed 's/ *$/|&|/' | tr -d '\n')
check "compile --origin: trailing spaces kept" \
  ";:H ECN A U|  |U105,7 D105,7 D105,37 U105,37| |U110,37 D110,37 D110,27 U110,27| |U110,17 D110,17 D110,7 U110,7| |U0,10000| |U0,0| |UF @|    |" "$got"

for n in 1 3; do
  "$cli" compile "$work/grey.bmp" --pixel 3 --passes $n -o "$work/plain$n.dmpl"
  "$cli" compile "$work/grey.bmp" --pixel 3 --passes $n --origin 0,0 -o "$work/zero$n.dmpl"
  cmp -s "$work/plain$n.dmpl" "$work/zero$n.dmpl" && echo "ok   compile --origin 0,0 at N $n: byte for byte" \
    || { echo "FAIL compile --origin 0,0 at N $n differs"; fail=1; }
  "$cli" compile "$work/grey.bmp" --pixel 3 --passes $n --lines -o "$work/plain$n.txt"
  "$cli" compile "$work/grey.bmp" --pixel 3 --passes $n --lines --origin 250,40 -o "$work/moved$n.txt"
  check "compile --origin at N $n: every run moved by exactly the origin" \
    "$(moved "$work/plain$n.txt" 250 40)" "$(cat "$work/moved$n.txt")"
  "$cli" compile "$work/grey.bmp" --pixel 3 --passes $n --origin 250,40 -o "$work/moved$n.dmpl"
  # info: the same runs and burn length, longer numbers only.
  check "info --origin at N $n: the same runs and burn" \
    "$("$cli" info "$work/grey.bmp" --pixel 3 --passes $n | grep -E '^(runs|burn_length|lines):')" \
    "$("$cli" info "$work/grey.bmp" --pixel 3 --passes $n --origin 250,40 | grep -E '^(runs|burn_length|lines):')"
  check "info --origin at N $n counts what compile writes" "$("$cli" info "$work/moved$n.dmpl" | head -6)" \
    "$("$cli" info "$work/grey.bmp" --pixel 3 --passes $n --origin 250,40 | head -6)"
  # preview: the picture's own place, from the picture or the moved job.
  "$cli" preview "$work/grey.bmp" --pixel 3 --passes $n -o "$work/p$n.bmp" >/dev/null
  "$cli" preview "$work/grey.bmp" --pixel 3 --passes $n --origin 250,40 -o "$work/po$n.bmp" >/dev/null
  "$cli" preview "$work/moved$n.dmpl" --pixel 3 --passes $n --size 37x23 --origin 250,40 -o "$work/pj$n.bmp" >/dev/null
  cmp -s "$work/p$n.bmp" "$work/po$n.bmp" && echo "ok   preview PICTURE --origin at N $n" || { echo "FAIL preview PICTURE --origin at N $n"; fail=1; }
  cmp -s "$work/p$n.bmp" "$work/pj$n.bmp" && echo "ok   preview JOBFILE --origin at N $n" || { echo "FAIL preview JOBFILE --origin at N $n"; fail=1; }
  "$cli" preview "$work/moved$n.dmpl" --pixel 3 --passes $n --size 37x23 -o "$work/pw$n.bmp" >/dev/null
  cmp -s "$work/p$n.bmp" "$work/pw$n.bmp" && { echo "FAIL preview of a moved job without its origin shows no move"; fail=1; } \
    || echo "ok   ... without its origin the moved job shows elsewhere"
done

"$cli" plt "$work/grey.bmp" --pixel 3 --passes 2 -o "$work/plain.plt" >/dev/null
"$cli" plt "$work/grey.bmp" --pixel 3 --passes 2 --origin 0,0 -o "$work/zero.plt" >/dev/null
cmp -s "$work/plain.plt" "$work/zero.plt" && echo "ok   plt --origin 0,0: byte for byte" || { echo "FAIL plt --origin 0,0 differs"; fail=1; }
"$cli" plt "$work/grey.bmp" --pixel 3 --passes 2 --origin 9,1000 -o "$work/moved.plt" >/dev/null
check "plt --origin: every pen move moved, header and closing kept" "$(moved "$work/plain.plt" 9 1000)" "$(cat "$work/moved.plt")"

# The limit: the worked row at origin 100,7 burns up to Y 110 and X 37.
four=("$work/four.bmp" --pixel 10 --passes 2 --origin 100,7)
check "compile at the limit" "$("$cli" compile "${four[@]}")" "$("$cli" compile "${four[@]}" --limit 110,37)"
check "compile with one axis open" "$("$cli" compile "${four[@]}")" "$("$cli" compile "${four[@]}" --limit 0,37)"
fails "compile one past Y" 1 "the job would pass the machine's Y limit of 109: it reaches Y 110" \
  "$cli" compile "${four[@]}" --limit 109,37 -o "$work/refused.dmpl"
fails "compile one past X" 1 "the job would pass the machine's X limit of 36: it reaches X 37" \
  "$cli" compile "${four[@]}" --limit 0,36 -o "$work/refused.dmpl"
[ -e "$work/refused.dmpl" ] && { echo "FAIL a refused compile left a file"; fail=1; }
fails "plt past the limit" 1 "Y limit of 109" "$cli" plt "${four[@]}" --limit 109,0 -o "$work/refused.plt"
[ -e "$work/refused.plt" ] && { echo "FAIL a refused plt left a file"; fail=1; }
fails "info past the limit" 1 "X limit of 36" "$cli" info "${four[@]}" --limit 0,36
fails "preview past the limit" 1 "X limit of 36" "$cli" preview "${four[@]}" --limit 0,36 -o "$work/refused.bmp"
[ -e "$work/refused.bmp" ] && { echo "FAIL a refused preview left a file"; fail=1; }

# Usage errors exit 2.
fails "--origin needs Y,X" 2 "--origin must be Y,X" "$cli" compile "$work/four.bmp" --pixel 1 --passes 1 --origin 5
fails "--origin is not negative" 2 "the Y of --origin must be from 0" "$cli" compile "$work/four.bmp" --pixel 1 --passes 1 --origin -1,0
fails "--origin is numbers" 2 "the X of --origin must be an integer" "$cli" compile "$work/four.bmp" --pixel 1 --passes 1 --origin 1,a
fails "--limit needs Y,X" 2 "--limit must be Y,X" "$cli" compile "$work/four.bmp" --pixel 1 --passes 1 --limit 5
fails "info JOBFILE --origin" 2 "--origin and --limit are for pictures" "$cli" info "$work/plain1.dmpl" --origin 1,1
fails "preview JOBFILE --limit" 2 "--limit is for pictures" \
  "$cli" preview "$work/plain1.dmpl" --pixel 3 --passes 1 --size 37x23 --limit 1,1 -o "$work/x.bmp"

exit $fail
