# The loader: loading a table with a growing operations area, mapped
# (sharing letter M) or read (N).
kor_bench(loader_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/interp/loader_bench.cpp DEPS kor_interp kor_testsupport)
