# GET NEXT through the file-server stand-in over loopback against the same
# reads of a local file (10^4 records of 100 bytes).
kor_bench(file_server_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/data/file_server_bench.cpp DEPS kor_data kor_testsupport)
target_compile_definitions(file_server_bench PRIVATE KOR_STANDIN="${KOR_BIN_DIR}/korserver-standin")
add_dependencies(file_server_bench korserver-standin)
