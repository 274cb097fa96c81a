# The record manager against hand-written SQLite: inserts in one
# transaction, Get Next over the file and random Get Equal, on the same
# records (100 bytes, two indexes); KOR_BENCH_RECORDS sets their number.
kor_bench(recman_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/data/recman_bench.cpp DEPS kor_data SQLite::SQLite3)
