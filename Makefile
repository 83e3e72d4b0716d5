# Two entry points: `make run [ARGS="file.txt"]` and `make test`.
# PRESET=asan builds and tests with the sanitizers into build-asan/.
# `make bench [ARGS=--benchmark_filter=search]` builds the benchmark into
# build-bench/ and runs it; the tests never do. `make fuzz [FUZZ_SECONDS=60]`
# builds the fuzz targets with clang into build-fuzz/ and runs each.
PRESET ?= default
BUILD_DIR := $(if $(filter asan,$(PRESET)),build-asan,build)
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60

.PHONY: all build run test bench fuzz clean format

all: build

$(BUILD_DIR)/build.ninja:
	cmake --preset $(PRESET)

build: $(BUILD_DIR)/build.ninja
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD_DIR)/tovelin $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

build-bench/build.ninja:
	cmake --preset bench

bench: build-bench/build.ninja
	cmake --build --preset bench -j $(JOBS)
	build-bench/bench/tovelin_bench $(ARGS)

fuzz:
	tools/run_fuzz.sh $(FUZZ_SECONDS)

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-bench build-fuzz
