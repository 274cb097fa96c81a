# The C++ baseline of bench/data/record_phases.sh: the record manager calls of
# the 4GL record benchmark, timed per phase.
kor_bench(record_phases SOURCES ${CMAKE_SOURCE_DIR}/bench/data/record_phases.cpp DEPS kor_data)
