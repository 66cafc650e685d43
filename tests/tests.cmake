# One test program per folder under tests/ (shell, resource, gfx, ...), each
# linking the fixture builders of tests/support.
file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
# Every folder runs on both SDL builds; only the SDL 1.2 blit peer of the
# sprite tests stays out of the SDL 2 build (its case is skipped there).
if(SCRAPWICK_SDL2)
  list(REMOVE_ITEM SUPPORT_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/blit_peer.cpp)
endif()
add_library(scrapwick_test_support STATIC ${SUPPORT_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
target_include_directories(scrapwick_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(scrapwick_test_support PUBLIC scrapwick_core GTest::gtest)
pkg_check_modules(GIF_PC IMPORTED_TARGET gif)
find_library(GIF_LIBRARY gif)
if(GIF_LIBRARY)
  target_link_libraries(scrapwick_test_support PUBLIC ${GIF_LIBRARY})
endif()

set(SCRAPWICK_TEST_ENV
  SDL_VIDEODRIVER=dummy
  SDL_AUDIODRIVER=dummy
  LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  SCRAPWICK_TOOL=$<TARGET_FILE:scrapwick-tool>
  SCRAPWICK_GAME=$<TARGET_FILE:scrapwick>
  SCRAPWICK_BUILD_DIR=${CMAKE_BINARY_DIR}
  SCRAPWICK_SOURCE_DIR=${CMAKE_SOURCE_DIR})

# The play-through test starts its own program again as the recorder.
set(SCRAPWICK_CHILD_CASES "PlaythroughRecorder.*")

file(GLOB TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support")
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE scrapwick_test_support)
  add_dependencies(test_${name} scrapwick scrapwick-tool)
  # Every case its own ctest entry, named FOLDER.Suite.Case, so the suite
  # takes as long as its longest case rather than its longest program. A
  # case that calls GTEST_SKIP shows as skipped, never as passed.
  # Cases that only run as the child process of another case stay out.
  gtest_discover_tests(test_${name} TEST_PREFIX "${name}." TEST_LIST test_${name}_CASES
                       TEST_FILTER "-${SCRAPWICK_CHILD_CASES}" NO_PRETTY_VALUES
                       DISCOVERY_TIMEOUT 120)
  list(APPEND SCRAPWICK_CASE_LISTS test_${name}_CASES)
endforeach()
# Cases that run real programs for seconds start first when ctest has no
# timings of its own yet (a fresh tree), so none of them is left to the end.
set(SCRAPWICK_LONG_CASES "^(e2e|demo|netfaults|netlossy|netplay)[.]")
# The harness's environment for every discovered case, set once the cases
# are known (when ctest reads the lists the programs printed). The time
# limit only stops a case that hangs.
list(JOIN SCRAPWICK_CASE_LISTS " " case_lists)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_case_properties.cmake CONTENT
"foreach(case IN LISTS ${case_lists})
  set_tests_properties(\"\${case}\" PROPERTIES TIMEOUT 300 ENVIRONMENT [==[${SCRAPWICK_TEST_ENV}]==])
  if(case MATCHES \"${SCRAPWICK_LONG_CASES}\")
    set_tests_properties(\"\${case}\" PROPERTIES COST 100)
  endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/test_case_properties.cmake)

# The layering of src/ (HACKING.md): no module includes a module of a higher layer.
add_test(NAME layers COMMAND sh ${CMAKE_SOURCE_DIR}/tools/check-layers.sh ${CMAKE_SOURCE_DIR}/src)

# Every variable of the world is a piece of the world state's table or named
# as no state (tools/check_world_state.py); the checker's own planted faults.
add_test(NAME world_state_table COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/check_world_state.py ${CMAKE_SOURCE_DIR}/src)
add_test(NAME world_state_table_self_test COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/check_world_state.py --self-test)
