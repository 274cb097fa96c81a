# Build helpers shared by every directory of the tree.

# Add each listed directory that has a CMakeLists.txt.
function(kor_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${d} ${CMAKE_BINARY_DIR}/${d})
    endif()
  endforeach()
endfunction()

# Add every direct child of DIR that has a CMakeLists.txt.
function(kor_subdirs_glob dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(c ${children})
    if(IS_DIRECTORY ${c} AND EXISTS ${c}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${c})
      if(NOT rel STREQUAL "tools/standins")
        add_subdirectory(${c} ${CMAKE_BINARY_DIR}/${rel})
      endif()
    endif()
  endforeach()
endfunction()

# kor_library(name DEPS libs...): a static library of every .cpp below the
# calling directory.  Headers are included by their path from the top,
# for example #include "runtime/base/values/stack.h".
function(kor_library name)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${K_DEPS})
endfunction()

# kor_program(name DEPS libs...): one program from the .cpp files of the
# calling directory.  A program with a front end (kor_gui_headless or
# kor_gui among its DEPS) is linked with the front-end choice (kor_gui),
# whose main calls kor::frontend::install_front_end.  Programs carry the
# C++ runtime in themselves (kor_static_runtime) where the build allows it,
# except those that may load the Qt module: Qt needs the shared C++
# runtime (a process must not hold two), and the module takes the rest of
# the system from the program, which exports its symbols and holds the
# front ends' records whole.
function(kor_program name)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(deps ${K_DEPS})
  set(qt OFF)
  if("kor_gui_headless" IN_LIST deps OR "kor_gui" IN_LIST deps)
    list(REMOVE_ITEM deps kor_gui_headless kor_gui)
    list(APPEND deps kor_gui)
    if(TARGET kor_gui_qt_module)
      set(qt ON)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${deps})
  if(qt)
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    target_link_libraries(${name} PRIVATE -Wl,--whole-archive
      $<TARGET_FILE:kor_gui_records> $<TARGET_FILE:kor_gui_headless> -Wl,--no-whole-archive)
    add_dependencies(${name} kor_gui_qt_module)
  else()
    kor_static_runtime(${name})
  endif()
endfunction()

# kor_static_runtime(target): link libstdc++ and libgcc into the program.
# The dynamic loader then has no C++ runtime to map and relocate, which
# was about half of a small program's start.  Not under the sanitizers,
# whose run-time libraries expect the shared C++ runtime.
function(kor_static_runtime name)
  if(NOT KOR_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# kor_tests(DEPS libs... [INSTALL] [QT] [XVFB]): one test program per
# *_test.cpp in the calling directory, each registered with ctest.
# INSTALL gives each test the shared test installation (KORVEL set to it).
# Every test keeps its key store under the build tree, never in the user's
# home, and runs headless (KORVEL_HEADLESS=1); QT tests run on Qt's
# offscreen platform instead, XVFB tests on an X server of their own
# (xvfb-run), one at a time.
function(kor_tests)
  cmake_parse_arguments(K "INSTALL;QT;XVFB" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(env "TZ=UTC;KOR_BUILD_BIN=${KOR_BIN_DIR};KOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
  if(K_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  elseif(NOT K_XVFB)
    list(APPEND env "KORVEL_HEADLESS=1")
  endif()
  if(K_INSTALL)
    list(APPEND env "KORVEL=${CMAKE_BINARY_DIR}/korvel-test/" "KORDICT=${CMAKE_BINARY_DIR}/korvel-test/dict/korvel")
  endif()
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(target ${prefix}_${base})
    add_executable(${target} ${t})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${K_DEPS} kor_testsupport GTest::gtest GTest::gtest_main Threads::Threads)
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(K_INSTALL)
      set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED korvel_install)
    endif()
    if(K_XVFB)
      set_tests_properties(${target} PROPERTIES RESOURCE_LOCK xvfb)
    endif()
  endforeach()
endfunction()
