#!/bin/sh
# Times two loops of 10^7 passes three ways in one run: the 4GL programs
# tests/programs/bench/loop.spl (a WHILE loop of additions and a
# comparison) and tests/programs/bench/for_loop.spl (a FOR loop of a
# multiply, an add and a comparison) under korspl -b, and the same loops
# in Lua 5.4 and in Python 3 (each skipped when its interpreter is
# missing).  Checks that the results agree and prints each time and the
# ratios korspl/lua5.4 and korspl/python3: of the elapsed times, and of
# the processor times (user and system, through /usr/bin/time when it is
# there), the steadier figure on a shared machine.  Exit 1 when a result
# differs.
#   bench/interp/flow_loop.sh [build-dir]     (default: build)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
for p in korcmp korspl korpp; do
  [ -x "$build/bin/$p" ] || { echo "flow_loop: $build/bin/$p not built" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/flowloopXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$top/tests/support/make_install.sh" "$work/korvel" "$build/bin"
cp "$top/tests/programs/bench/loop.spl" "$top/tests/programs/bench/for_loop.spl" "$work/"
export KORVEL="$work/korvel" KORPATH="$work" TMPDIR="$work"
(cd "$work" && "$build/bin/korcmp" -l -n loop.spl >/dev/null &&
  "$build/bin/korcmp" -l -n for_loop.spl >/dev/null)

now() { date +%s%N; }
# Run a command, its output to stdout; its processor seconds (user +
# system, three decimals, "-" without /usr/bin/time) into $work/cpu.
timed() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -o "$work/cpu.raw" -f "%U %S" "$@"
    awk '{ printf "%.3f", $1 + $2 }' "$work/cpu.raw" > "$work/cpu"
  else
    "$@"
    echo - > "$work/cpu"
  fi
}
# seconds between two now() readings, three decimals
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", ($2 - $1) / 1e9 }'; }
# one number: the ratio of two times
ratio() { echo "$1 $2" | awk '{ if ($1 != "-" && $2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }

cat > "$work/while.lua" <<'LUA'
local i, tot, hits = 0, 0, 0
while i < 10000000 do
  i = i + 1
  tot = tot + i
  if i > 5000000 then hits = hits + 1 end
end
print(string.format("%d %d", tot, hits))
LUA
cat > "$work/while.py" <<'PY'
i = tot = hits = 0
while i < 10000000:
    i += 1
    tot += i
    if i > 5000000:
        hits += 1
print(tot, hits)
PY
cat > "$work/for.lua" <<'LUA'
local s = 0
for i = 1, 10000000 do
  s = s + i * 2
  if s > 1000000000 then s = s - 1000000000 end
end
print(string.format("%d", s))
LUA
cat > "$work/for.py" <<'PY'
s = 0
for i in range(1, 10000001):
    s = s + i * 2
    if s > 1000000000:
        s = s - 1000000000
print(s)
PY

status=0
# One loop: its 4GL program, then Lua and Python.
#   run_loop title program lua-script python-script
run_loop() {
  title=$1 prog=$2 lua=$3 py=$4
  echo "== $title"
  rm -f "$work/result"
  t0=$(now)
  (cd "$work" && timed "$build/bin/korspl" -b -p "$work/result" "$prog")
  t1=$(now)
  kor=$(elapsed "$t0" "$t1")
  kor_cpu=$(cat "$work/cpu")
  # The RETURNING values, one a line, as plain numbers.
  want=$(awk '{ printf "%s%.0f", (NR > 1 ? " " : ""), $1 + 0 }' "$work/result")
  echo "korspl -b  $kor s (cpu $kor_cpu s)   result: $want"
  for who in lua5.4 python3; do
    if ! command -v "$who" >/dev/null 2>&1; then
      echo "$who     skipped: not installed"
      continue
    fi
    script=$lua
    [ "$who" = python3 ] && script=$py
    t0=$(now)
    out=$(timed "$who" "$work/$script")
    t1=$(now)
    t=$(elapsed "$t0" "$t1")
    cpu=$(cat "$work/cpu")
    agree=agrees
    if [ "$out" != "$want" ]; then agree="DIFFERS from korspl"; status=1; fi
    echo "$who     $t s (cpu $cpu s)   result: $out ($agree)   korspl/$who = $(ratio "$kor" "$t") (cpu $(ratio "$kor_cpu" "$cpu"))"
  done
}
run_loop "WHILE loop (loop.spl)" loop while.lua while.py
run_loop "FOR loop (for_loop.spl)" for_loop for.lua for.py
exit $status
