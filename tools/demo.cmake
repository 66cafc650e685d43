# The demo game: the content generator and the pack it builds from the
# generated art, sound and music plus the hand-written scripts of demo/.
# Part of the default build, so `make run` and `make test` both produce
# ${CMAKE_BINARY_DIR}/pmx.pak (and a contact sheet of every model frame).
# -DSCRAPWICK_DEMO=OFF builds the engine and the tool without it (and without
# giflib); the tests play the demo game and need it.
if(NOT SCRAPWICK_DEMO)
  if(SCRAPWICK_TESTS)
    message(FATAL_ERROR "The tests need the demo pack: configure with -DSCRAPWICK_TESTS=OFF to build without it")
  endif()
  return()
endif()
find_library(DEMO_GIF_LIBRARY gif)
find_path(DEMO_GIF_INCLUDE gif_lib.h)
if(NOT DEMO_GIF_LIBRARY OR NOT DEMO_GIF_INCLUDE)
  message(FATAL_ERROR "The demo generator needs giflib (tools/install-deps.sh installs it; -DSCRAPWICK_DEMO=OFF builds without the demo pack)")
endif()

file(GLOB DEMO_GEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/demo_gen/*.cpp)
add_executable(scrapwick-demo-gen ${DEMO_GEN_SOURCES})
target_include_directories(scrapwick-demo-gen PRIVATE ${DEMO_GIF_INCLUDE})
target_link_libraries(scrapwick-demo-gen PRIVATE scrapwick_core ${DEMO_GIF_LIBRARY} PkgConfig::PNG)
# Drawing and synthesis run on every build: keep them quick in Debug too.
target_compile_options(scrapwick-demo-gen PRIVATE -O2)

file(GLOB_RECURSE DEMO_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*)
set(DEMO_TREE ${CMAKE_BINARY_DIR}/demo_pack)
set(DEMO_PAK ${CMAKE_BINARY_DIR}/pmx.pak)
add_custom_command(
  OUTPUT ${DEMO_PAK} ${CMAKE_BINARY_DIR}/demo_contact_sheet.png ${CMAKE_BINARY_DIR}/demo_frames.txt
  COMMAND scrapwick-demo-gen ${DEMO_TREE} ${CMAKE_SOURCE_DIR}/demo
          ${CMAKE_BINARY_DIR}/demo_contact_sheet.png ${CMAKE_BINARY_DIR}/demo_frames.txt
  COMMAND scrapwick-tool pack ${DEMO_PAK} ${DEMO_TREE}
  DEPENDS scrapwick-demo-gen scrapwick-tool ${DEMO_SCRIPTS}
  COMMENT "Generating the demo pack pmx.pak"
  VERBATIM)
add_custom_target(demo_pack ALL DEPENDS ${DEMO_PAK})

# The demo tests read the pack: build it before them.
function(scrapwick_demo_test_depends)
  if(TARGET test_demo)
    add_dependencies(test_demo demo_pack scrapwick-demo-gen)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL scrapwick_demo_test_depends)
