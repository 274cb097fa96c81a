# Held sections: the cost of a hold and a release with nothing pending
# (every record-driver call pays it), beside a release that dispatches;
# and a store with and without the overflow hook installed.
kor_bench(signals_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/base/signals_bench.cpp DEPS kor_base)
