# CALL, COMMAND and QUERY and the date, system and environment built-ins:
# 10^6 calls through operation 13 of julian, date_time, julian2date,
# get_param, find_param, pattern and get_field_value with the heap
# allocations counted (none after the first), and 1000 in-process CALLs
# beside one korspl -b start of the same program.
kor_bench(call_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/interp/call_bench.cpp DEPS kor_interp kor_testsupport)
