# The in-memory ISAM driver: inserts in ascending and random order and
# reads with next, beside a std::multimap with the same keys and records;
# KOR_BENCH_RECORDS sets one record count instead of 10^5 and 10^6.
kor_bench(memfile_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/data/memfile_bench.cpp DEPS kor_data kor_testsupport)
