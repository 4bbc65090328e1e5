# The two README commands and a few conveniences around cmake and ctest.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: setup configure build demo test test-stubs test-codify-alt bench clean

setup:
	@scripts/setup-deps

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Runs the suite's offline demo on the bundled examples.
demo: build
	@scripts/demo $(BUILD_DIR)/orvane

# Builds everything, starts what the tests need (each test starts its own services) and runs CTest.
test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory test-stubs
	@$(MAKE) --no-print-directory test-codify-alt

# A second build with every tool left out checks the stub groups.
test-stubs: setup
	@cmake -S . -B $(BUILD_DIR)-stubs -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_STUB_BUILD=ON \
	  -DORVANE_WITH_VERIFY=OFF -DORVANE_WITH_CODIFY=OFF -DORVANE_WITH_MIGRATE=OFF -DORVANE_WITH_COMPLY=OFF \
	  -DORVANE_WITH_DATA=OFF -DORVANE_WITH_SECRETS=OFF -DORVANE_WITH_ZELKORA=OFF -DORVANE_WITH_TELEMETRY=OFF >/dev/null
	@cmake --build $(BUILD_DIR)-stubs -j $(JOBS) --target orvane cli_stub_tests
	@cd $(BUILD_DIR)-stubs && ctest --output-on-failure -L stubs

# The stub build must keep every group a stub, so the plain-line codify group gets its own build
# (codify alone) that runs the codify tests with that group registered.
test-codify-alt: setup
	@cmake -S . -B $(BUILD_DIR)-codify-alt -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DORVANE_WITH_CODIFY=ON -DORVANE_WITH_CODIFY_ALT=ON -DORVANE_WITH_VERIFY=OFF -DORVANE_WITH_MIGRATE=OFF \
	  -DORVANE_WITH_COMPLY=OFF -DORVANE_WITH_DATA=OFF -DORVANE_WITH_SECRETS=OFF -DORVANE_WITH_ZELKORA=OFF >/dev/null
	@cmake --build $(BUILD_DIR)-codify-alt -j $(JOBS) --target orvane codify_e2e_tests
	@cd $(BUILD_DIR)-codify-alt && ctest --output-on-failure -R 'CodifyAlt' --timeout 600

bench: build
	@for b in bench/*.sh; do bash $$b $(BUILD_DIR)/orvane; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-stubs
