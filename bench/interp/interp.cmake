# The executor: a WHILE loop of 10^7 passes over program fields (add,
# compare, assign), operations per second, time per pass and the heap
# allocations inside the loop (must be none).  bench/interp/loop_vs_lua.sh runs
# it next to the same loop in Lua 5.4.
kor_bench(interp_loop SOURCES ${CMAKE_SOURCE_DIR}/bench/interp/interp_loop.cpp DEPS kor_interp kor_testsupport)
