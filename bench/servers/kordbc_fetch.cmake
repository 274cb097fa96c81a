# Rows per second of a query fetched over the ODBC channel from kordbc
# against the same SELECT read by a 4GL program in korspl, and the time of
# the channel's round trips.
kor_bench(kordbc_fetch_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/servers/kordbc_fetch_bench.cpp DEPS kor_testsupport)
