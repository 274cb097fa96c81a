# Values: push-push-add-pop on the evaluation stack and each storage
# format's store and load, with heap allocations and cycles per operation.
kor_bench(base_values SOURCES ${CMAKE_SOURCE_DIR}/bench/base/base_values.cpp DEPS kor_base)
