# Thin wrapper over CMake; the build itself lives in CMakeLists.txt.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build build-test build-sdl12 run test bench tsan fuzz clean

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRAPWICK_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

build-test: deps
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRAPWICK_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)

run: build
	cd build && ./scrapwick -res 960 720

# The whole suite on the default build (SDL 2) and on the SDL 1.2 layer (the
# handheld's), in build-sdl12/, at the same time: JOBS tests at once in all.
# Neither needs the Release build: each tree makes its own game and pack.
build-sdl12: deps
	cmake -S . -B build-sdl12 -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRAPWICK_SANITIZE=ON -DSCRAPWICK_SDL12=ON >/dev/null
	cmake --build build-sdl12 -j $(JOBS)

test: build-test build-sdl12
	sh tools/run-tests.sh $(JOBS) build-test build-sdl12

# Benchmarks against the peers, in a Release build of build-bench/: each
# program checks that its outputs equal its peers' before timing, then prints
# its goals as ratios measured in the same run. A Release build of the SDL 1.2
# layer in build-bench-sdl12/ plays beside it in the window figures and holds
# the sprite program, whose peers are SDL 1.2 libraries.
bench: deps
	sh bench/fetch-peer.sh $(CURDIR)/build-bench-sdl12/peer
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRAPWICK_TESTS=OFF -DSCRAPWICK_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	cmake -S . -B build-bench-sdl12 -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRAPWICK_TESTS=OFF -DSCRAPWICK_SDL12=ON -DSCRAPWICK_BENCH=ON >/dev/null
	cmake --build build-bench-sdl12 -j $(JOBS) --target scrapwick bench_sprites
	sh bench/run-all.sh build-bench build-bench-sdl12

# The sound tests under ThreadSanitizer (it cannot share a build with ASan):
# the mixer's main-thread/audio-thread sharing must show no data race.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRAPWICK_TSAN=ON >/dev/null
	cmake --build build-tsan -j $(JOBS) --target test_sound
	ctest --test-dir build-tsan -R '^sound\.' --output-on-failure

# Every fuzzer for FUZZ_SECONDS each under ASan+UBSan, FUZZ_PARALLEL at a
# time (clang with libFuzzer; its own build in build-fuzz/). Findings are
# kept in build-fuzz/fuzz-findings/.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
fuzz:
	@sh tools/install-deps.sh clang libclang-rt-dev
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSCRAPWICK_SANITIZE=ON -DSCRAPWICK_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	sh fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf build build-test build-web build-sdl12 build-sdl2 build-bench build-bench-sdl12 build-tsan build-fuzz

# The game in a web browser: emscripten's build of the program alone in
# build-web/, and a static site in build-web/site/ (the page, the program and
# the demo pack from the native build). `make web-serve` serves it on
# 127.0.0.1:WEB_PORT; `make web-test` plays it in headless Chromium.
WEB_PORT ?= 8080
WEB_ENV = NODE_PATH=/usr/share/nodejs
.PHONY: web web-serve web-test web-bench
web: build
	@sh tools/install-web-deps.sh build-web/node
	$(WEB_ENV) emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(WEB_ENV) cmake --build build-web -j $(JOBS)
	mkdir -p build-web/site
	cp web/index.html web/page.js build-web/scrapwick.js build-web/scrapwick.wasm build/pmx.pak build-web/site/

web-serve: web
	node web/serve.js build-web/site $(WEB_PORT)

web-test: web build-test
	sh web/run-tests.sh

web-bench: web
	sh bench/web.sh
