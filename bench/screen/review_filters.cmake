# The filtered fetch of a review screen: 10^5 rows of an ISAM file read
# through fetch_row with three column filters, and without filters.
kor_bench(review_filters_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/screen/review_filters_bench.cpp DEPS kor_screen kor_select kor_objects kor_interp kor_testsupport)
