# Fuzz targets, one per reader (fuzz/fuzz_NAME.cpp). With the tests, every
# build makes a replay program of each (fuzz_replay_NAME, the normal
# compiler) and registers the test fuzz_NAME that replays the generated seed
# corpus and the kept crash inputs of fuzz/regressions/NAME. With
# -DSCRAPWICK_FUZZ=ON and a clang that has libFuzzer, the fuzzers themselves
# (fuzz_NAME) are built too, the core library instrumented for coverage;
# `make fuzz` does that in build-fuzz/.
set(FUZZ_TARGETS pak script gif anim_gif wav music model model_list level level_order settings
                 world demo scene font palette_file command_line music_encode packet)
set(FUZZ_SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz)
# The music-encode target runs the tool's own command, built into it.
set(FUZZ_EXTRA_SOURCES_music_encode ${CMAKE_SOURCE_DIR}/tools/tool/cmd_music_encode.cpp
                                     ${CMAKE_SOURCE_DIR}/tools/tool/pcm_reader.cpp)
set(FUZZ_EXTRA_INCLUDES_music_encode ${CMAKE_SOURCE_DIR}/tools/tool)
option(SCRAPWICK_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT SCRAPWICK_TESTS AND NOT SCRAPWICK_FUZZ)
  return()
endif()

add_library(scrapwick_fuzz_support STATIC ${FUZZ_SOURCE_DIR}/fuzz_support.cpp)
target_include_directories(scrapwick_fuzz_support PUBLIC ${FUZZ_SOURCE_DIR})
target_link_libraries(scrapwick_fuzz_support PUBLIC scrapwick_core)

# One target's program: fuzz_NAME.cpp, the sources it adds, `extra`.
function(add_fuzz_program program target)
  add_executable(${program} ${FUZZ_SOURCE_DIR}/fuzz_${target}.cpp
                 ${FUZZ_EXTRA_SOURCES_${target}} ${ARGN})
  target_include_directories(${program} PRIVATE ${FUZZ_EXTRA_INCLUDES_${target}})
  target_link_libraries(${program} PRIVATE scrapwick_fuzz_support)
endfunction()

if(SCRAPWICK_TESTS)
  foreach(target ${FUZZ_TARGETS})
    add_fuzz_program(fuzz_replay_${target} ${target} ${FUZZ_SOURCE_DIR}/replay_main.cpp)
  endforeach()
  # The seeds are written by the tests' fixture builders when the tests run.
  add_executable(scrapwick-fuzz-seeds ${FUZZ_SOURCE_DIR}/make_seeds.cpp)
  target_link_libraries(scrapwick-fuzz-seeds PRIVATE scrapwick_test_support)
  set(FUZZ_SEED_DIR ${CMAKE_BINARY_DIR}/fuzz-seeds)
  set(FUZZ_TEST_ENV
    SDL_VIDEODRIVER=dummy
    SDL_AUDIODRIVER=dummy
    LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  add_test(NAME fuzz_seeds COMMAND scrapwick-fuzz-seeds ${FUZZ_SEED_DIR})
  set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds ENVIRONMENT "${FUZZ_TEST_ENV}")
  foreach(target ${FUZZ_TARGETS})
    add_test(NAME fuzz_${target}
             COMMAND fuzz_replay_${target} ${FUZZ_SEED_DIR}/${target}
                     ${FUZZ_SOURCE_DIR}/regressions/${target})
    set_tests_properties(fuzz_${target} PROPERTIES FIXTURES_REQUIRED fuzz_seeds
                         ENVIRONMENT "${FUZZ_TEST_ENV}" TIMEOUT 600)
  endforeach()
endif()

if(SCRAPWICK_FUZZ)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles(
    "#include <cstddef>
     #include <cstdint>
     extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }"
    SCRAPWICK_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT SCRAPWICK_HAVE_LIBFUZZER)
    message(WARNING "SCRAPWICK_FUZZ needs clang with -fsanitize=fuzzer: no fuzzers built")
  else()
    # Coverage feedback from the readers themselves, not only the targets.
    target_compile_options(scrapwick_core PRIVATE -fsanitize=fuzzer-no-link)
    target_compile_options(scrapwick_fuzz_support PRIVATE -fsanitize=fuzzer-no-link)
    # Speed under the fuzzer, in this build only. Images may be at most 256
    # pixels a side (a header may claim 65535, and pictures that size would
    # be allocated and cleared in full for every input). The two blend
    # tables of the last palette are kept and copied when the same palette
    # comes again (the level target loads one background palette for nearly
    # every input, and building the tables was most of each run).
    target_compile_definitions(scrapwick_core PUBLIC SCRAPWICK_FUZZ_IMAGE_SIDE=256
                                                     SCRAPWICK_FUZZ_TABLE_CACHE)
    # The blend tables' nearest-colour search compares distances some ten
    # million times a table; traced, those comparisons were nearly all of the
    # palette file target's time, and they steer the fuzzer nowhere.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/src/gfx/colour_tables.cpp
                                PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
    add_custom_target(fuzzers)
    foreach(target ${FUZZ_TARGETS})
      add_fuzz_program(fuzz_${target} ${target})
      target_compile_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
      target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
      add_dependencies(fuzzers fuzz_${target})
    endforeach()
    # The list run_fuzzers.sh runs when it is given no targets.
    string(REPLACE ";" " " FUZZ_TARGET_LIST "${FUZZ_TARGETS}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${FUZZ_TARGET_LIST}\n")
    if(TARGET scrapwick-fuzz-seeds)
      add_dependencies(fuzzers scrapwick-fuzz-seeds)
    endif()
  endif()
endif()
