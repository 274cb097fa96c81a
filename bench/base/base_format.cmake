# Dates, numbers and pictures: reading and formatting, time per call and
# heap allocations per call.
kor_bench(base_format SOURCES ${CMAKE_SOURCE_DIR}/bench/base/base_format.cpp DEPS kor_base)
