# pcad_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...])
#   A GoogleTest executable registered with CTest. End-to-end tests find the
#   built programs through the PCAD_BIN_DIR definition and the source tree
#   through PCAD_SOURCE_DIR.
function(pcad_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT PCAD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    PCAD_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    PCAD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # The user's own settings folder stays out of the tests.
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT
    "LC_ALL=C.UTF-8;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/no-such-config")
endfunction()

# pcad_add_fuzz(NAME name SOURCES a.cpp ... [LIBS lib ...] [CORPUS dir])
#   A target that defines LLVMFuzzerTestOneInput. With PCAD_FUZZ it is linked
#   with libFuzzer into build-fuzz/fuzz/NAME; otherwise it is linked with a
#   small driver that feeds it every file of its seed corpus once, and that
#   run is a CTest test (so the sanitizer build replays the corpora).
function(pcad_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY PCAD_FUZZ_TARGETS ${F_NAME})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(PCAD_FUZZ)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${F_NAME} ${F_CORPUS}\n")
  else()
    target_link_libraries(${F_NAME} PRIVATE pcad_fuzz_driver)
    if(PCAD_TESTS)
      add_test(NAME fuzz_corpus_${F_NAME} COMMAND ${F_NAME} ${F_CORPUS})
    endif()
  endif()
endfunction()

# pcad_add_bench(NAME name SOURCES a.cpp ... [LIBS lib ...])
#   A Google Benchmark executable in build/bench/; `make bench` runs them all.
function(pcad_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${B_NAME} PRIVATE
    PCAD_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    PCAD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
