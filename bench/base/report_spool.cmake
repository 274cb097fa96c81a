# Report spools: 10^5 lines of 132 columns as a text spool and as a basic
# XML report, beside fwrite of the same bytes.
kor_bench(report_spool SOURCES ${CMAKE_SOURCE_DIR}/bench/base/report_spool.cpp DEPS kor_base)
