# make demo: install what is missing, build, run the most complete flow built so far
#            (make demo OPEN=castle: that one sample experience only, tessel-viewer --open).
# make test: install what is missing, build, run every test.
BUILD_TYPE ?= Debug
BUILD_DIR  ?= build/$(BUILD_TYPE)
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
OUT_DIR    ?= $(CURDIR)/out

.PHONY: all deps configure build demo test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	@scripts/run-demo $(BUILD_DIR) $(OUT_DIR)/demo $(OPEN)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: BUILD_TYPE = Release
bench: build
	@$(BUILD_DIR)/bench/tessel-bench
	@$(BUILD_DIR)/bench/tessel-image-bench
	@$(BUILD_DIR)/bench/tessel-content-bench
	@$(BUILD_DIR)/bench/tessel-script-bench
	@$(BUILD_DIR)/bench/tessel-entry-bench

clean:
	@rm -rf build
