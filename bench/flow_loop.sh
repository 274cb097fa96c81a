#!/bin/sh
# Times one loop of 10^7 additions and comparisons three ways in one run:
# the 4GL program tests/programs/bench/loop.spl under korspl -b, and the
# same loop in Lua 5.4 and in Python 3 (each skipped when its interpreter
# is missing).  Prints each time and its ratio to the 4GL time.
#   bench/flow_loop.sh [build-dir]     (default: build)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
for p in korcmp korspl korpp; do
  [ -x "$build/bin/$p" ] || { echo "flow_loop: $build/bin/$p not built" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/flowloopXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$top/tests/support/make_install.sh" "$work/korvel" "$build/bin"
cp "$top/tests/programs/bench/loop.spl" "$work/"
export KORVEL="$work/korvel" KORPATH="$work" TMPDIR="$work"
(cd "$work" && "$build/bin/korcmp" -l -n loop.spl >/dev/null)

now() { date +%s%N; }
# seconds between two now() readings, three decimals
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", ($2 - $1) / 1e9 }'; }

t0=$(now)
(cd "$work" && "$build/bin/korspl" -b -p "$work/result" loop)
t1=$(now)
kor=$(elapsed "$t0" "$t1")
result=$(tr '\n' ' ' < "$work/result")
echo "korspl -b   $kor s   result: $result"

cat > "$work/loop.lua" <<'LUA'
local i, tot, hits = 0, 0, 0
while i < 10000000 do
  i = i + 1
  tot = tot + i
  if i > 5000000 then hits = hits + 1 end
end
print(string.format("%d %d", tot, hits))
LUA
cat > "$work/loop.py" <<'PY'
i = tot = hits = 0
while i < 10000000:
    i += 1
    tot += i
    if i > 5000000:
        hits += 1
print(tot, hits)
PY

compare() {  # name, command...
  name=$1; shift
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "$name  skipped: $1 not installed"
    return
  fi
  t0=$(now)
  out=$("$@")
  t1=$(now)
  t=$(elapsed "$t0" "$t1")
  ratio=$(echo "$kor $t" | awk '{ if ($2 > 0) printf "%.1f", $1 / $2; else print "-" }')
  echo "$name  $t s   result: $out   korspl/$name = $ratio"
}
compare lua5.4 lua5.4 "$work/loop.lua"
compare python3 python3 "$work/loop.py"
