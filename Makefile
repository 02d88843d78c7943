# make run   - install what is missing, build, start the program
# make test  - install what is missing, build, run every test
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
# BUILD=<dir> keeps a separate build tree (parallel work on one checkout).
BUILD ?= build
NATIVE := $(BUILD)/native
WASM := $(BUILD)/wasm
export BV_BUILD := $(abspath $(BUILD))
CORE_JS := $(WASM)/seam/brelvano-core.js
HOST := $(BUILD)/host
# emscripten's own tools need Debian's node modules.
EM_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: setup build native wasm page test test-native test-node test-browser run clean bench
.PHONY: host test-host

setup:
	@tools/setup.sh

build: setup
	@$(MAKE) --no-print-directory native wasm page host

native:
	@cmake -S core -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBV_WERROR=ON > /dev/null
	@cmake --build $(NATIVE)

wasm:
	@$(EM_ENV) emcmake cmake -S core -B $(WASM) -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
	@$(EM_ENV) cmake --build $(WASM)
	@node tools/check-core-size.mjs $(CORE_JS)

page:
	@node tools/build-page.mjs --core $(CORE_JS) --out $(BUILD)/page

test: build
	@$(MAKE) --no-print-directory test-native test-node test-browser test-host

test-native:
	@ctest --test-dir $(NATIVE) --output-on-failure -j2

test-node:
	@node --test tests/node/

test-browser:
	@node --test tests/browser/

# The desktop host packs the page build, so it comes after it.
host:
	@cmake -S host -B $(HOST) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBV_WERROR=ON -DBV_PAGE_DIR=$(abspath $(BUILD))/page > /dev/null
	@cmake --build $(HOST)

# Window tests run under their own Xvfb and session bus (tests/host/lib.mjs).
test-host:
	@ctest --test-dir $(HOST) --output-on-failure -j2
	@node --test tests/host/

# Engine benchmarks, native against WebAssembly, and the stock ledger
# benchmark in node and in the built page (not part of the tests).
bench: native wasm page
	@node bench/engine-bench.mjs
	@node bench/stock-bench.mjs

run: build
	@tools/run.sh

clean:
	rm -rf $(BUILD)
