# The order application's posting: the batch load of tools/demo/load.spl
# posting 20,000 orders of 5 lines (KOR_BENCH_ORDERS), one transaction
# each, against the same work through the record manager's call.
kor_bench(demo_post_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/tools/demo_post_bench.cpp DEPS kor_data kor_testsupport)
