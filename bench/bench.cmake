# Benchmarks (Google Benchmark), built only when asked for: `make bench`
# configures a Release build in build-bench/ with SCRAPWICK_BENCH=ON and runs
# every bench_* program. They share the workload builders of tests/support.
option(SCRAPWICK_BENCH "Build the benchmark programs" OFF)
if(NOT SCRAPWICK_BENCH)
  return()
endif()

find_package(benchmark REQUIRED)
find_library(BENCH_GIF_LIBRARY gif REQUIRED)

set(BENCH_SUPPORT_SOURCES
  ${CMAKE_SOURCE_DIR}/bench/bench_report.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/workload_builder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/blit_peer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/gif_builder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/pixel_builder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/pack_builder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/wav_builder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp)
# The sprite program's peers are SDL 1.2 libraries, with SDL 1.2's surfaces:
# it is built where the game is on SDL 1.2 (make bench's build-bench-sdl12/),
# and the SDL 2 build leaves it out.
if(SCRAPWICK_SDL2)
  list(REMOVE_ITEM BENCH_SUPPORT_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/blit_peer.cpp)
endif()
add_library(scrapwick_bench_support STATIC ${BENCH_SUPPORT_SOURCES})
target_include_directories(scrapwick_bench_support PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench)
target_link_libraries(scrapwick_bench_support PUBLIC scrapwick_core benchmark::benchmark ${BENCH_GIF_LIBRARY} ${CMAKE_DL_LIBS})
# Where bench/fetch-peer.sh unpacks the classic SDL 1.2 library.
target_compile_definitions(scrapwick_bench_support PUBLIC SCRAPWICK_PEER_DIR="${CMAKE_BINARY_DIR}/peer/lib"
  SCRAPWICK_BENCH_BUILD_DIR="${CMAKE_BINARY_DIR}")

file(GLOB BENCH_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bench_*.cpp)
list(REMOVE_ITEM BENCH_PROGRAMS ${CMAKE_SOURCE_DIR}/bench/bench_report.cpp)
if(SCRAPWICK_SDL2)
  list(REMOVE_ITEM BENCH_PROGRAMS ${CMAKE_SOURCE_DIR}/bench/bench_sprites.cpp)
endif()
foreach(source ${BENCH_PROGRAMS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE scrapwick_bench_support)
  set_property(GLOBAL APPEND PROPERTY SCRAPWICK_BENCH_PROGRAMS ${name})
endforeach()

# SDL 2's own RLE blit as a further sprite peer, loaded at run time: only its
# headers are needed to build it.
find_path(BENCH_SDL2_INCLUDE SDL2/SDL.h)
if(BENCH_SDL2_INCLUDE AND TARGET bench_sprites)
  target_sources(bench_sprites PRIVATE ${CMAKE_SOURCE_DIR}/bench/sdl2_blit_peer.cpp)
  target_compile_definitions(bench_sprites PRIVATE SCRAPWICK_SDL2_PEER=1)
endif()

# The demos of the whole-program figures (bench/whole-program.sh).
add_executable(make_demo ${CMAKE_SOURCE_DIR}/bench/make_demo.cpp ${CMAKE_SOURCE_DIR}/tests/support/demo_builder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp)
target_include_directories(make_demo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(make_demo PRIVATE scrapwick_core)

# Start-up to the first frame is timed from the exec this makes (bench/window.sh).
add_executable(exec_clock ${CMAKE_SOURCE_DIR}/bench/exec_clock.cpp)

# The network game's figures (bench/net_bench.cpp): two programs of this
# build through the test relay.
add_executable(net_bench ${CMAKE_SOURCE_DIR}/bench/net_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/udp_relay.cpp ${CMAKE_SOURCE_DIR}/tests/support/net_peers.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/net_session.cpp ${CMAKE_SOURCE_DIR}/tests/support/demo_builder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp)
target_include_directories(net_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(net_bench PRIVATE scrapwick_core)
target_compile_definitions(net_bench PRIVATE SCRAPWICK_BENCH_BUILD_DIR="${CMAKE_BINARY_DIR}")
