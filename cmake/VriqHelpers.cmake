# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order.
function(vriq_add_subdirectories dir)
  file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file ${lists})
    get_filename_component(child ${list_file} DIRECTORY)
    add_subdirectory(${child})
  endforeach()
endfunction()

# vriq_gtest(NAME SOURCES a.cpp ... LIBS x y LABELS concurrency)
# One GoogleTest program, its cases registered with CTest under the label "unit", or the
# one label given: tests labelled "concurrency" are also run by the ThreadSanitizer build
# of .ci/run.
function(vriq_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads vriq_test_support ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VRIQ_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    VRIQ_BUILD_DIR="${CMAKE_BINARY_DIR}")
  # One label per test: the discovered tests' properties do not carry a list through.
  list(LENGTH T_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "vriq_gtest(${name}): one label at most")
  elseif(label_count EQUAL 1)
    set(label ${T_LABELS})
  else()
    set(label unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()

# vriq_fuzzer(NAME SOURCES a.cpp LIBS x SEEDS tests/data/fuzz/name)
# A libFuzzer target; .ci/run runs each briefly from its seed folder.
function(vriq_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(F_SEEDS)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name} ${CMAKE_SOURCE_DIR}/${F_SEEDS}\n")
  else()
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name} -\n")
  endif()
endfunction()

# Shared objects refuse undefined symbols, except in sanitizer builds, whose runtimes come
# with the executable.
function(vriq_no_undefined target)
  if(NOT VRIQ_SANITIZE AND NOT VRIQ_TSAN AND NOT VRIQ_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# vriq_export_only(target PATTERN ...)
# The shared object exports only the C symbols matching the glob patterns; everything else,
# the standard library's template instances included, stays inside it.
function(vriq_export_only target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  list(JOIN ARGN ";\n    " globals)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${globals};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# vriq_tree_bench(NAME source.cpp ...)
# A benchmark against a tree of the stand-in directory, bound to lib/libkvrsdk.so beside
# bin/ at run time (bench/common/ca_tree_bench.h). Skipped, with a note, without Google
# Benchmark.
function(vriq_tree_bench name)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "bench/${name} skipped: needs libbenchmark-dev")
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE vriq_static kvr_fixture benchmark::benchmark OpenSSL::Crypto ${CMAKE_DL_LIBS})
  add_dependencies(${name} kvrsdk)
endfunction()
