# Verb lookup and message lookup: time per call and heap allocations per call.
kor_bench(base_lookup SOURCES ${CMAKE_SOURCE_DIR}/bench/base/base_lookup.cpp DEPS kor_base)
