#!/bin/sh
# The cost of the debugger's statement headers: the corpus loop
# tests/programs/bench/loop.spl compiled with -d (no breakpoint, watch or
# trace set) beside the same loop compiled without -d, both under
# korspl -b in one run, each run RUNS times in turn (default 3) and the
# best time of each kept.  Prints both times and the ratio debug/plain
# (aim: at most 1.5).  Exit 1 when the results differ.
#   [RUNS=n] bench/interp/debug_loop.sh [build-dir]     (default: build)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
for p in korcmp korspl; do
  [ -x "$build/bin/$p" ] || { echo "debug_loop: $build/bin/$p not built" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/debugloopXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$top/tests/support/make_install.sh" "$work/korvel" "$build/bin"
mkdir "$work/plain" "$work/debug"
cp "$top/tests/programs/bench/loop.spl" "$work/plain/"
cp "$top/tests/programs/bench/loop.spl" "$work/debug/"
export KORVEL="$work/korvel" TMPDIR="$work"
(cd "$work/plain" && "$build/bin/korcmp" -l -n loop.spl >/dev/null)
(cd "$work/debug" && "$build/bin/korcmp" -d -l -n loop.spl >/dev/null)

now() { date +%s%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", ($2 - $1) / 1e9 }'; }
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }

run() {  # directory -> the program's returned values in $work/$1.out
  (cd "$work/$1" && KORPATH="$work/$1" "$build/bin/korspl" -b loop </dev/null >"$work/$1.out" 2>&1)
}
best() {  # the smaller of a kept time (or none) and a new one
  if [ -z "$1" ]; then echo "$2"; else echo "$1 $2" | awk '{ print ($2 < $1) ? $2 : $1 }'; fi
}
plain= debug=
i=0
while [ "$i" -lt "${RUNS:-3}" ]; do
  t0=$(now); run plain; t1=$(now); run debug; t2=$(now)
  plain=$(best "$plain" "$(elapsed "$t0" "$t1")")
  debug=$(best "$debug" "$(elapsed "$t1" "$t2")")
  i=$((i + 1))
done
# Under -b the debugger's help page goes to the batch log: leave it out.
grep -v '^  [<;]' "$work/debug.out" >"$work/debug.cmp" || true
if ! cmp -s "$work/plain.out" "$work/debug.cmp"; then
  echo "debug_loop: the results differ" >&2
  diff "$work/plain.out" "$work/debug.cmp" >&2 || true
  exit 1
fi
echo "loop.spl, 10^7 passes: plain ${plain}s, compiled with -d ${debug}s"
echo "ratio debug/plain: $(ratio "$debug" "$plain") (aim: at most 1.5)"
