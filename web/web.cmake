# The game for the browser, built with emscripten (emcmake cmake -S . -B
# build-web). Only the `scrapwick` program: the pack comes from the native
# build. emscripten's SDL 1.2 stands in for the SDL 1.2 layer's library, and
# screenshots go through web/png, a PNG writer with the few calls the engine
# makes of libpng (emscripten's own libpng would have to be downloaded).
file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(REMOVE_ITEM CORE_SOURCES ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
list(FILTER CORE_SOURCES EXCLUDE REGEX "/src/platform/sdl2/")
add_library(scrapwick_core STATIC ${CORE_SOURCES} ${CMAKE_SOURCE_DIR}/web/png/png_writer.cpp)
target_include_directories(scrapwick_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/web/png)
# The world's arithmetic must be the native build's to the bit: no fused
# multiply-add, whatever the compiler would otherwise choose.
target_compile_options(scrapwick_core PUBLIC -ffp-contract=off -sUSE_SDL=1)

add_executable(scrapwick ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(scrapwick PRIVATE scrapwick_core)
# ASYNCIFY lets every screen keep its own loop: the frame's present sleeps,
# and the browser gets its turn there. The page (web/index.html) starts main
# itself once the pack has arrived and the saved settings are read back.
target_link_options(scrapwick PRIVATE
  -sUSE_SDL=1
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sTOTAL_STACK=1048576
  -sEXIT_RUNTIME=1
  -sINVOKE_RUN=0
  -sFORCE_FILESYSTEM=1
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=callMain,FS,IDBFS,ENV
  -lidbfs.js)
