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
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${SCRAPWICK_TEST_ENV}" TIMEOUT 900)
endforeach()

# The layering of src/ (HACKING.md): no module includes a module of a higher layer.
add_test(NAME layers COMMAND sh ${CMAKE_SOURCE_DIR}/tools/check-layers.sh ${CMAKE_SOURCE_DIR}/src)
