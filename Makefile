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
.PHONY: native-tests host-tests
.PHONY: host test-host fuzz test-fuzz fuzz-long fixture-libreoffice trace

setup:
	@tools/setup.sh

build: setup
	@$(MAKE) --no-print-directory native wasm page host

# A build tree is configured once; after that ninja runs cmake again by
# itself whenever a CMakeLists.txt or another configure input changes.
native:
	@[ -f $(NATIVE)/build.ninja ] || cmake -S core -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBV_WERROR=ON > /dev/null
	@cmake --build $(NATIVE)

wasm:
	@[ -f $(WASM)/build.ninja ] || $(EM_ENV) emcmake cmake -S core -B $(WASM) -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
	@$(EM_ENV) cmake --build $(WASM)
	@$(MAKE) -s --no-print-directory $(WASM)/.size-checked

$(WASM)/.size-checked: $(CORE_JS) tools/check-core-size.mjs
	@node tools/check-core-size.mjs $(CORE_JS)
	@touch $@

# The page is rebuilt only when one of its inputs is newer than the last
# build: the page sources and shell, the build tools and settings, the core,
# and the npm packages (fonts, icons, the QR encoder). The page build leaves a
# file that comes out the same untouched, so the host does not pack it again.
# The second make runs after the core's build, so it sees the core's new time.
PAGE := $(BUILD)/page
PAGE_STAMP := $(BUILD)/.page-built
# Every tool script: a helper the page build imports is an input like the rest.
PAGE_TOOLS := $(wildcard tools/*.mjs tools/*.py) tools/build-config.json
PAGE_INPUTS = $(shell find src -type f) $(PAGE_TOOLS) package-lock.json $(wildcard node_modules/.package-lock.json) $(CORE_JS)
page: wasm
	@[ -f $(PAGE)/index.html ] || rm -f $(PAGE_STAMP)
	@$(MAKE) -s --no-print-directory $(PAGE_STAMP)

$(PAGE_STAMP): $(PAGE_INPUTS)
	@node tools/build-page.mjs --core $(CORE_JS) --out $(PAGE)
	@touch $@

# Support: the page file, line and function an error the page showed came
# from, read through the map the page build keeps for each document.
#   make trace < box.txt     or  make trace, paste the box, then Ctrl-D
# The box goes in on standard input and is only ever read as text; as a make
# variable, make and the shell would run what a pasted text holds. The box's
# document id picks its map; DOC=brelvano-standalone.html (a built document)
# reads a text without one through that document's map. Neither variable
# reaches any recipe's environment, where make would expand it.
unexport ERR DOC
trace: export BV_TRACE_DOC = $(value DOC)
trace:
ifeq ($(origin ERR),command line)
	@echo "make trace: ERR= is not read; give the box on standard input: make trace < box.txt, or paste it after make trace and end with Ctrl-D" >&2; exit 2
endif
	@node tools/trace-error.mjs --dir $(PAGE) --doc "$$BV_TRACE_DOC"

# Test files run side by side: node's own choice (one less than the cores)
# leaves a 2-core machine running one file at a time while the other core
# mostly waits on the browser.
NODE_TEST := node --test --test-concurrency=$(shell n=$$(nproc); echo $$((n > 2 ? n - 1 : 2)))

test: build
	@$(MAKE) --no-print-directory test-native test-fuzz test-node test-browser test-host

# The test programs build here, not with the core: `make run` has no use
# for them. The node tests compare the WebAssembly core with a native one.
native-tests: native
	@cmake --build $(NATIVE) --target tests

test-native: native-tests
	@ctest --test-dir $(NATIVE) --output-on-failure -j2

test-node: native-tests
	@$(NODE_TEST) tests/node/

test-browser:
	@$(NODE_TEST) tests/browser/

# The desktop host packs the page build, so it comes after it.
host: page
	@[ -f $(HOST)/build.ninja ] || cmake -S host -B $(HOST) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBV_WERROR=ON -DBV_PAGE_DIR=$(abspath $(PAGE)) > /dev/null
	@cmake --build $(HOST)

# The program with test hooks, and the tests of the host's plain functions.
host-tests: host
	@cmake --build $(HOST) --target tests

# Window tests run under their own Xvfb and session bus (tests/host/lib.mjs).
test-host: host-tests
	@ctest --test-dir $(HOST) --output-on-failure -j2
	@$(NODE_TEST) tests/host/

# The workbook reader under libFuzzer and AddressSanitizer, built apart from
# the cores with clang. FUZZ_SECONDS=3600 make fuzz-long runs it longer.
FUZZ := $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
fuzz:
	@[ -f $(FUZZ)/build.ninja ] || CXX=clang++-14 cmake -S core/xlsx/fuzz -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug > /dev/null
	@cmake --build $(FUZZ)

test-fuzz: fuzz
	@mkdir -p $(FUZZ)/corpus
	@$(FUZZ)/xlsx_fuzz -max_total_time=60 -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
	  $(FUZZ)/corpus core/xlsx/fuzz/corpus 2> $(FUZZ)/last-run.log || { tail -60 $(FUZZ)/last-run.log; exit 1; }
	@grep -E '^stat::number_of_executed_units' $(FUZZ)/last-run.log | sed 's/^/xlsx fuzz: /'

fuzz-long: fuzz
	@mkdir -p $(FUZZ)/corpus
	@$(FUZZ)/xlsx_fuzz -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 $(FUZZ)/corpus core/xlsx/fuzz/corpus

# Saves the openpyxl fixture again through LibreOffice (installed by hand:
# libreoffice-calc-nogui; not part of the default set-up).
fixture-libreoffice:
	@rm -rf $(BUILD)/lo && mkdir -p $(BUILD)/lo
	@soffice --headless -env:UserInstallation=file://$(abspath $(BUILD))/lo/profile \
	  --convert-to 'xlsx:Calc MS Excel 2007 XML' --outdir $(BUILD)/lo core/xlsx/fixtures/openpyxl.xlsx
	@cp $(BUILD)/lo/openpyxl.xlsx core/xlsx/fixtures/libreoffice.xlsx

# Engine benchmarks, native against WebAssembly, the stock ledger and the
# orders board benchmarks in node and in the built page, and the page's start
# in Chromium and in the desktop host (not part of the tests).
bench: native wasm page host-tests
	@cmake --build $(NATIVE) --target bv-bench-order bv-bench-xlsx
	@node bench/engine-bench.mjs
	@node bench/stock-bench.mjs
	@node bench/orders-bench.mjs
	@node bench/start-bench.mjs
	@node bench/imports-bench.mjs
	@node bench/run-end-bench.mjs
	@node bench/ledger-bench.mjs
	@node bench/xlsx-bench.mjs
	@$(NATIVE)/bench/bv-bench-xlsx --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

run: build
	@tools/run.sh

clean:
	rm -rf $(BUILD)
