# Deciphering a 1 MB customisation text in one pass, beside a plain copy
# of the same buffer.
kor_bench(custom_cipher_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/screen/custom_cipher_bench.cpp DEPS kor_screen)
