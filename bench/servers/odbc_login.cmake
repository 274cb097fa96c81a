# The ODBC server's password check: a right and a wrong password, a user
# without a line and an unknown user take the same time.
kor_bench(odbc_login_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/servers/odbc_login_bench.cpp DEPS kor_odbc)
