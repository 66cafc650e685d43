# Thin wrapper over CMake; the build itself lives in CMakeLists.txt.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build build-test run test bench tsan clean

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRAPWICK_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

build-test: build
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRAPWICK_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)

run: build
	cd build && ./scrapwick -res 960 720

test: build-test
	ctest --test-dir build-test --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-test build-bench build-tsan
