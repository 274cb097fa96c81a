# The enquiry runner's record loop: orders per customer over 200,000 order
# lines (KOR_BENCH_LINES), korsql -e against the same SELECT in a 4GL
# program run by korspl -b and against the sqlite3 shell.
kor_bench(sql_loop_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/sql/sql_loop_bench.cpp DEPS kor_testsupport)
