# The join planner: sel_plan for 8 and 20 objects as a chain, a star and
# without joins (time, positions scored and heap allocations per plan),
# beside opening and closing a one-object query.
kor_bench(select_plan_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/select/select_plan_bench.cpp DEPS kor_select kor_objects kor_interp kor_testsupport)
