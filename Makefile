# Two entry points: `make run [ARGS="file.txt"]` and `make test`.
# PRESET=asan builds and tests with the sanitizers into build-asan/.
PRESET ?= default
BUILD_DIR := $(if $(filter asan,$(PRESET)),build-asan,build)
JOBS ?= $(shell nproc)

.PHONY: all build run test clean format

all: build

$(BUILD_DIR)/build.ninja:
	cmake --preset $(PRESET)

build: $(BUILD_DIR)/build.ninja
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD_DIR)/tovelin $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

format:
	find src tests -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan
