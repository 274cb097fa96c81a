#!/bin/sh
# The executor's WHILE loop benchmark (bench/interp/interp_loop.cpp) next to the
# same loop in Lua 5.4 (globals, as program fields are): 10^7 passes of
# an add, a compare and an assignment.  Lua is skipped when lua5.4 is
# not installed.  Usage: bench/interp/loop_vs_lua.sh [build directory]
set -eu
build=${1:-build}
n=${KOR_BENCH_LOOP:-10000000}
export KOR_BENCH_LOOP=$n
"$build/bench-bin/interp_loop" --benchmark_counters_tabular=true
if command -v lua5.4 >/dev/null 2>&1; then
  lua5.4 -e "
    local n = $n
    local t = os.clock()
    i = 0 sum = 0
    while i < n do sum = sum + i i = i + 1 end
    local e = os.clock() - t
    assert(sum == n * (n - 1) // 2)
    print(string.format('lua5.4: %d passes in %.0f ms: %.1f ns/pass', n, e * 1e3, e * 1e9 / n))"
else
  echo "lua5.4 is not installed: the Lua loop is skipped"
fi
