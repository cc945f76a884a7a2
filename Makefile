# make demo: install what is missing, build, run a user's first session against tessel-server
#            (the tour samples/tours/first-session.json; report in out/demo/tour/report.md).
#            make demo ARGS=--window: the same server and app in the window, by hand.
#            make demo OPEN=castle: that one sample experience only, tessel-viewer --open;
#            make demo OPEN=all: the viewer's full run (sign-in, list, every sample experience).
#            ARGS go to tessel-viewer (e.g. ARGS="--profile assets/device/notch-profile.json").
# make test: install what is missing, build, run every test.
# make test-sanitize: the same in build/Sanitize under ASan+UBSan (make test-asan alone; reports in
#                    build/Sanitize/sanitizer-reports), then the threaded parts in build/Tsan under
#                    TSan (make test-tsan alone; reports in build/Tsan/sanitizer-reports).
# make fuzz: every libFuzzer target in build/Fuzz (clang), FUZZ_SECONDS (default 20) each.
BUILD_TYPE ?= Debug
BUILD_DIR  ?= build/$(BUILD_TYPE)
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
OUT_DIR    ?= $(CURDIR)/out

.PHONY: all deps configure build demo test test-sanitize test-asan test-tsan fuzz bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	@scripts/run-demo $(BUILD_DIR) $(OUT_DIR)/demo "$(OPEN)" $(ARGS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# Every process the suite starts writes its sanitizer reports to one folder; any report fails
# the run, also one from a child (tessel-server) whose test passed.
test-sanitize: test-asan
	@$(MAKE) --no-print-directory test-tsan

test-asan: BUILD_TYPE = Sanitize
test-asan: build
	@scripts/check-sanitizer-reports $(BUILD_DIR)/sanitizer-reports --clear
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); status=$$?; \
	  $(CURDIR)/scripts/check-sanitizer-reports sanitizer-reports || status=1; exit $$status

# The threaded parts: the HTTP client, the worker pool and main-thread queue, the request
# pipeline, the downloader, the recorder and audio (their test programs).
TSAN_TARGETS ?= platform_async_tests platform_net_tests platform_audio_tests media_recorder_tests server_pipeline_tests content_downloader_tests capture_tests
empty :=
TSAN_TESTS = ^($(subst $(empty) $(empty),|,$(strip $(TSAN_TARGETS))))$$
test-tsan: BUILD_TYPE = Tsan
test-tsan: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	@scripts/check-sanitizer-reports $(BUILD_DIR)/sanitizer-reports --clear
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' $(CTEST_ARGS); status=$$?; \
	  $(CURDIR)/scripts/check-sanitizer-reports sanitizer-reports || status=1; exit $$status

# Its own build folder with clang; the gcc builds are untouched.
FUZZ_DIR ?= build/Fuzz
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Fuzz >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target tessel-fuzzers
	@scripts/run-fuzz $(FUZZ_DIR)

bench: BUILD_TYPE = Release
bench: build
	@bench/run-bench $(BUILD_DIR)/bench $(OUT_DIR)/bench

clean:
	@rm -rf build
