# The enquiry planner over a chain of n joined objects (n = 6, 9, 12): up
# to nine objects every order is scored; twelve stop at the search bound
# of 362880 orders and should plan well within a second.
kor_bench(plan_orders_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/sql/plan_orders_bench.cpp DEPS kor_sqlrun)
