# The two set-up commands: `make run` and `make test`. Both install what is missing, configure and build.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
# The fuzz build: clang with libFuzzer and the address and undefined-behaviour sanitizers, in its own folder.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SEED ?=

.PHONY: all deps configure build run test bench fuzz fuzz-build clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Desktops list Tavrin (and hand it movies and bundles) once its desktop entry is in the user's data folder.
run: build
	scripts/install-desktop-entry $(BUILD_DIR)
	$(BUILD_DIR)/src/tavrin

# A failed test gets one more run after the others; the tests that passed only then are named at the end
# (scripts/run-tests). A test that fails twice fails.
test: build
	scripts/test-env scripts/run-tests $(BUILD_DIR) $(JOBS) $(CTEST_ARGS)

bench: build
	scripts/test-env bench/run-all $(BUILD_DIR)

$(FUZZ_BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVRIN_BUILD_FUZZERS=ON

fuzz-build: deps $(FUZZ_BUILD_DIR)/build.ninja
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)

# Runs each fuzz target for FUZZ_SECONDS on its corpus (fuzz/corpus/<target>/); FUZZ_SEED fixes libFuzzer's seed.
fuzz: fuzz-build
	fuzz/run $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_SEED)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_BUILD_DIR)
