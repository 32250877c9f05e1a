# Helpers shared by every folder's CMakeLists.txt.

# A library the suite loads by name: a deliverable, an outside stand-in, or a test's stand-in for one.
#
#   wavedesk_shared_library(NAME source... [CORE source...])
#
# It is named exactly after it, with no "lib" prefix (build/bin/sv_f_02.so), and shows only the plain C
# functions its sources mark with default visibility (extern "C" __attribute__((visibility("default"))), or a
# `#pragma GCC visibility push(default)` around an extern "C" block); everything else stays inside, and so
# does every static library linked into it. The CORE sources become the static library NAME_core, which
# the library links and which tests, fuzz targets and benchmarks reach directly; it is compiled as the
# library is, so calls inside the library stay direct.
function(wavedesk_shared_library name)
  cmake_parse_arguments(ARG "" "" "CORE" ${ARGN})
  set(hidden C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(${name} SHARED ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name} ${hidden})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_CORE)
    add_library(${name}_core STATIC ${ARG_CORE})
    set_target_properties(${name}_core PROPERTIES ${hidden})
    target_include_directories(${name}_core PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${name}_core)
  endif()
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt, in name order, except those named
# after EXCEPT: a new folder is built without an edit of any list.
function(wavedesk_add_folders)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(folder ${folders})
    if(NOT folder IN_LIST ARG_EXCEPT AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# Tests and the programs they start check for leaks with the suppressions of cmake/lsan.supp.
set(WAVEDESK_LSAN_OPTIONS "LSAN_OPTIONS=set:suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")

# A GoogleTest executable registered with ctest. Test programs live apart from the program folder so
# that build/bin holds only what the suite ships.
function(wavedesk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE WAVEDESK_BIN_DIR="${WAVEDESK_BIN_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "WAVEDESK_PROGRAM_DIR=${WAVEDESK_BIN_DIR}"
               ENVIRONMENT_MODIFICATION "${WAVEDESK_LSAN_OPTIONS}")
endfunction()

# A fuzz target: one source defining LLVMFuzzerTestOneInput. With WAVEDESK_FUZZ it becomes a libFuzzer
# binary; otherwise a plain driver replays its corpus under ctest, so every input once found stays fixed.
function(wavedesk_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(WAVEDESK_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay.${name} COMMAND ${name} ${corpus})
    set_tests_properties(fuzz_replay.${name} PROPERTIES ENVIRONMENT_MODIFICATION "${WAVEDESK_LSAN_OPTIONS}")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
