# What every command-line test script starts with: the program under test,
# a work folder removed on exit, and the two checks. Sourced, not run.
set -euo pipefail
cli=${VELMAR_CLI:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
# The scripts' own folder: testbmp.py and the like.
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$tools${PYTHONPATH:+:$PYTHONPATH}"
check() { # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1"; echo " expected: $(printf %q "$2")"; echo " actual:   $(printf %q "$3")"; fail=1; else echo "ok   $1"; fi
}
# name expected-exit expected-text-in-stderr command...
fails() {
  local name=$1 code=$2 text=$3; shift 3
  local rc=0
  timeout 20 "$@" >"$work/out" 2>"$work/err" || rc=$?
  if [ "$rc" != "$code" ]; then echo "FAIL $name: exit $rc, expected $code: $(cat "$work/err")"; fail=1;
  elif ! grep -qF -- "$text" "$work/err"; then echo "FAIL $name: no '$text' in: $(cat "$work/err")"; fail=1;
  else echo "ok   $name: exit $code"; fi
}
