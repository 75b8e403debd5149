# Build helpers shared by every directory. A directory's sources, tests and benchmarks are
# found by pattern, so adding a class is adding its two files.

# korvane_library(<target> [DEPS <targets>...])
# The library made of every .cpp directly in the calling directory.
function(korvane_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/..")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # A directory whose classes are still to come: its users link it already.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/..")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# korvane_tests(<target> DEPS <targets>...)
# One test program made of every .cpp in tests/; each test case becomes a ctest test of its
# own, so ctest runs them in parallel and each in a process of its own.
function(korvane_tests target)
  if(NOT KORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} korvane_testmain GTest::gtest GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endfunction()

# korvane_bench(<target> DEPS <targets>...)
# One benchmark program made of every .cpp in bench/. Built by ./test so it never rots, run
# by ./bench.
function(korvane_bench target)
  if(NOT KORVANE_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
