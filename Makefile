# The two README commands and a few conveniences around cmake and ctest.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: setup configure build package demo test test-stubs test-sanitize test-fuzz fuzz check-format bench clean

setup:
	@scripts/setup-deps

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=ON \
	  $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The Debian package (stripped executables) and its debug symbols, orvane-dbgsym, in $(BUILD_DIR).
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# Runs the suite's offline demo on the bundled examples. It needs only `orvane`: the set-up
# installs only what building it takes, and neither the tests nor their services are built.
demo:
	@scripts/setup-deps --demo
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target orvane
	@scripts/demo $(BUILD_DIR)/orvane

# Checks the formatting, builds everything, starts what the tests need (each test starts its own
# services) and runs CTest.
test: check-format build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory test-stubs
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-fuzz

# A second build with every tool left out checks the stub groups.
test-stubs: setup
	@cmake -S . -B $(BUILD_DIR)-stubs -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DORVANE_WITH_VERIFY=OFF -DORVANE_WITH_CODIFY=OFF -DORVANE_WITH_MIGRATE=OFF -DORVANE_WITH_COMPLY=OFF \
	  -DORVANE_WITH_DATA=OFF -DORVANE_WITH_SECRETS=OFF -DORVANE_WITH_ZELKORA=OFF -DORVANE_WITH_TELEMETRY=OFF >/dev/null
	@cmake --build $(BUILD_DIR)-stubs -j $(JOBS) --target orvane cli_stub_tests
	@cd $(BUILD_DIR)-stubs && ctest --output-on-failure -L stubs

# The readers' tests (core, syntax) and the fuzz corpus replays again under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build that builds only those binaries, so that it stays small
# (and, with ccache, quick after the first run). The tools whose documents have readers under
# fuzz (migrate, secrets, zelkora) stay in for their libraries; the others are left out.
SANITIZE_TOOLS_OFF = -DORVANE_WITH_VERIFY=OFF -DORVANE_WITH_CODIFY=OFF -DORVANE_WITH_COMPLY=OFF \
  -DORVANE_WITH_DATA=OFF -DORVANE_WITH_TELEMETRY=OFF \
  -DORVANE_WITH_MIGRATE=ON -DORVANE_WITH_SECRETS=ON -DORVANE_WITH_ZELKORA=ON
test-sanitize: setup
	@cmake -S . -B $(BUILD_DIR)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DORVANE_SANITIZE=address,undefined $(SANITIZE_TOOLS_OFF) >/dev/null
	@cmake --build $(BUILD_DIR)-sanitize -j $(JOBS) --target core_tests syntax_tests fuzz_replays
	@cd $(BUILD_DIR)-sanitize && ctest --output-on-failure -j $(JOBS) --timeout 600

# Runs each libFuzzer target for FUZZ_SECONDS (default 60) on a copy of its seeds; findings land
# in $(BUILD_DIR)-fuzz/findings/<target>.
FUZZ_SECONDS ?= 60
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD_DIR)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DORVANE_FUZZ=ON $(SANITIZE_TOOLS_OFF) >/dev/null
	@scripts/run-fuzzers $(BUILD_DIR)-fuzz $(FUZZ_SECONDS)

# `make test` fuzzes every target briefly (TEST_FUZZ_SECONDS each, under AddressSanitizer and
# UndefinedBehaviorSanitizer) where clang and its libFuzzer are installed, and says so where not.
TEST_FUZZ_SECONDS ?= 20
test-fuzz:
	@if command -v clang++ >/dev/null 2>&1 && echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
	    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then \
	  $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS); \
	else \
	  echo "test-fuzz: clang with libFuzzer not found, fuzz targets not run (the corpus replays ran)"; \
	fi

# Every tracked C++ file must be as clang-format leaves it; the diff shows what differs.
check-format:
	@scripts/check-format

bench: build
	@for b in bench/*.sh; do bash $$b $(BUILD_DIR)/orvane; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-stubs $(BUILD_DIR)-sanitize $(BUILD_DIR)-fuzz
