# Rows per second through the SELECT statement (one object, 10^6 records
# of 100 bytes, a no-op DETAIL) against the record manager's Get Next over
# the same file, with the heap allocations per row.
kor_bench(select_rows_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/select/select_rows_bench.cpp DEPS kor_select kor_objects kor_interp kor_testsupport)
