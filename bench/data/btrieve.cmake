# The record-manager driver's Get Next against the record manager's own,
# on the same file (100-byte records, two indexes); KOR_BENCH_RECORDS sets
# their number.
kor_bench(btrieve_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/data/btrieve_bench.cpp DEPS kor_data kor_testsupport)
