# make demo: install what is missing, build, run the most complete flow built so far
#            (make demo OPEN=castle: that one sample experience only, tessel-viewer --open).
# make test: install what is missing, build, run every test.
# make test-sanitize: the same in build/Sanitize under ASan+UBSan (reports in build/Sanitize/sanitizer-reports).
BUILD_TYPE ?= Debug
BUILD_DIR  ?= build/$(BUILD_TYPE)
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
OUT_DIR    ?= $(CURDIR)/out

.PHONY: all deps configure build demo test test-sanitize bench clean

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

# Every process the suite starts writes its sanitizer reports to one folder; any report fails
# the run, also one from a child (tessel-server) whose test passed.
test-sanitize: BUILD_TYPE = Sanitize
test-sanitize: build
	@scripts/check-sanitizer-reports $(BUILD_DIR)/sanitizer-reports --clear
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); status=$$?; \
	  $(CURDIR)/scripts/check-sanitizer-reports sanitizer-reports || status=1; exit $$status

bench: BUILD_TYPE = Release
bench: build
	@$(BUILD_DIR)/bench/tessel-bench
	@$(BUILD_DIR)/bench/tessel-image-bench
	@$(BUILD_DIR)/bench/tessel-vision-bench
	@$(BUILD_DIR)/bench/tessel-content-bench
	@$(BUILD_DIR)/bench/tessel-script-bench
	@$(BUILD_DIR)/bench/tessel-entry-bench
	@$(BUILD_DIR)/bench/tessel-capture-bench

clean:
	@rm -rf build
