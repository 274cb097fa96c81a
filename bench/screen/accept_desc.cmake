# Decoding the field-entry descriptors of a 20-field screen (get_acc with
# and without the texts) beside a plain copy of the 89-byte records; no
# decode may allocate.
kor_bench(accept_desc_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/screen/accept_desc_bench.cpp DEPS kor_screen kor_interp kor_base kor_testsupport)
