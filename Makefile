# The README's commands. Each installs what is missing, configures and builds first.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all deps build test test-asan test-tsan bench run fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

# ASan + UBSan over the whole suite.
test-asan: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=address -DLUMORA_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# TSan over the tests that involve threads.
test-tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=thread -DLUMORA_BUILD_BENCH=OFF
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -R Thread

bench: deps
	cmake -S . -B build-release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	bash scripts/bench.sh build-release

# libFuzzer builds with clang: make fuzz TARGET=<name> SECONDS=600
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLUMORA_SANITIZE=address -DLUMORA_FUZZ=ON -DLUMORA_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target $(TARGET)_fuzzer
	mkdir -p build-fuzz/corpus-$(TARGET)
	build-fuzz/tests/$(TARGET)_fuzzer -max_total_time=$(or $(SECONDS),60) \
	  build-fuzz/corpus-$(TARGET) tests/fuzz/corpus/$(TARGET)

# Starts the visualizer from build/run, whose config.inp points at presets/. SDLLumora
# ends a normal quit with status 1, which is no failure here.
run: build
	@bash scripts/run.sh build || [ $$? -eq 1 ]

clean:
	rm -rf build build-asan build-tsan build-release build-fuzz
