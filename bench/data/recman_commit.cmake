# Transactions over three files against plain writes and an fsync, for 1
# to 8 processes on separate files and on shared ones; KOR_BENCH_SECONDS
# sets the time of each measurement.
kor_bench(recman_commit_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/data/recman_commit_bench.cpp DEPS kor_data)
