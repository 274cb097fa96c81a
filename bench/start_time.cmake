# korspl linked with the headless front end only, beside the installed
# korspl that links Qt too: bench/start_time.sh times both.
add_executable(korspl-headless ${CMAKE_SOURCE_DIR}/programs/korspl/main.cpp)
set_target_properties(korspl-headless PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-programs)
target_include_directories(korspl-headless PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(korspl-headless PRIVATE kor_debug kor_select kor_objects kor_interp kor_gui_headless_only)
kor_static_runtime(korspl-headless)
