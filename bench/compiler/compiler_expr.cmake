# Expression compiler: time per generated source of growing expression
# count (linear growth expected), and the areas obtained once per run.
kor_bench(compiler_expr SOURCES ${CMAKE_SOURCE_DIR}/bench/compiler/compiler_expr.cpp DEPS kor_compiler kor_optab)
