# The two set-up commands: `make run` and `make test`. Both install what is missing, configure and build.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/tavrin

# A failed test gets one more run after the others; the tests that passed only then are named at the end
# (scripts/run-tests). A test that fails twice fails.
test: build
	scripts/test-env scripts/run-tests $(BUILD_DIR) $(JOBS) $(CTEST_ARGS)

bench: build
	scripts/test-env bench/run-all $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
