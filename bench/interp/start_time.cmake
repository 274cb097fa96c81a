# korspl linked with the headless front end only, beside the installed
# korspl that links Qt too: bench/interp/start_time.sh times both.
add_executable(korspl-headless ${CMAKE_SOURCE_DIR}/programs/korspl/main.cpp)
set_target_properties(korspl-headless PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-programs)
target_include_directories(korspl-headless PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(korspl-headless PRIVATE kor_debug kor_select kor_objects kor_interp kor_gui_headless_only)
kor_static_runtime(korspl-headless)

# The floor of the shared C++ runtime: one program that only writes its
# result file, linked with the shared runtime and with the runtime in
# itself; bench/interp/start_time.sh times both beside korspl.
foreach(kind shared static)
  add_executable(start-floor-${kind} ${CMAKE_SOURCE_DIR}/bench/interp/start_floor.cpp)
  set_target_properties(start-floor-${kind} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-programs)
endforeach()
kor_static_runtime(start-floor-static)
