# Rows per second of a query ordered by a field no key gives (its sort
# file built and read) against the same query unsorted, over 10^5 records.
kor_bench(select_sort_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/select/select_sort_bench.cpp DEPS kor_select kor_objects kor_interp kor_testsupport)
