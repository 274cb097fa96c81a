# Dictionary objects and fields: compiling programs that name N and 2N
# dictionary fields of many objects; the time should grow about linearly
# and each name is read from the dictionary at most once per program.
kor_bench(compiler_dict
  SOURCES ${CMAKE_SOURCE_DIR}/bench/compiler/compiler_dict.cpp
          ${CMAKE_SOURCE_DIR}/tools/standins/kordict/parse.cpp
          ${CMAKE_SOURCE_DIR}/tools/standins/kordict/check.cpp
          ${CMAKE_SOURCE_DIR}/tools/standins/kordict/write.cpp
          ${CMAKE_SOURCE_DIR}/tools/standins/kordict/dump.cpp
  DEPS kor_compiler kor_optab kor_data)
