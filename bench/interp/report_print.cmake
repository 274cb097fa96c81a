# PRINT at run time: 10^5 lines of 8 PRINT items into a plain file, the
# heap allocations per PRINT (must be none), beside the report writer's own
# calls writing the same bytes.
kor_bench(report_print SOURCES ${CMAKE_SOURCE_DIR}/bench/interp/report_print.cpp DEPS kor_interp kor_testsupport)
