# The built-in functions: 10^6 calls through operation 13 of sub_string,
# str, concat, fstr, format_picture, num, integer, power_of and today,
# each beside its handler called directly, with the heap allocations
# counted (none after the first call).
kor_bench(builtins_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/interp/builtins_bench.cpp DEPS kor_interp kor_testsupport)
