# The plain-file drivers on one file of 10^6 records of 100 bytes
# (KOR_BENCH_RECORDS sets their number): lines read with T, records
# written with P and read with S, beside a plain read loop in 64 KiB
# chunks over the same file.
kor_bench(textfiles_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/data/textfiles_bench.cpp DEPS kor_data kor_testsupport)
