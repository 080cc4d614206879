# Fennorbeck: `make run` builds everything and starts the desktop application;
# `make test` builds native, WebAssembly and front end, then runs every test.
SHELL := /bin/bash
ROOT := $(CURDIR)
NATIVE := build/native
WASM := build/wasm
FUZZ := build/fuzz
JOBS ?= $(shell nproc)
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup wasm frontend native fuzz-build test test-native test-frontend test-browser test-fuzz run clean

all: native

setup:
	@bash scripts/setup.sh

# The engine module (engine.js + engine.wasm) and the GPU module (gpu.js + gpu.wasm), copied
# into the front end's public data.
# Every engine library is compiled with WebAssembly exceptions so that failures can be caught.
wasm: setup
	emcmake cmake -S . -B $(WASM) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-fwasm-exceptions >/dev/null
	cmake --build $(WASM) -j $(JOBS)
	mkdir -p packages/ui-frontend/public/engine
	cp $(WASM)/apps/web/engine.js $(WASM)/apps/web/engine.wasm $(WASM)/apps/web/fennorbeck-engine.mjs \
	  $(WASM)/apps/web/package.json packages/ui-frontend/public/engine/
	mkdir -p packages/ui-frontend/public/gpu
	cp $(WASM)/fennorbeck-gpu/gpu.js $(WASM)/fennorbeck-gpu/gpu.wasm $(WASM)/fennorbeck-gpu/package.json \
	  packages/ui-frontend/public/gpu/

frontend: wasm
	npm run build

# The host embeds packages/ui-frontend/dist, so the front end is built first.
native: frontend
	cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(NATIVE) -j $(JOBS)

fuzz-build: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFENNORBECK_HOST=OFF -DFENNORBECK_TESTS=OFF -DFENNORBECK_BENCH=OFF -DFENNORBECK_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS)

test-native: native
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)

test-frontend: frontend
	npm test

# Chromium through playwright-core on test pages built apart from the app (tests/browser/).
test-browser: frontend
	npm run test:browser

test-fuzz: fuzz-build
	bash scripts/run-fuzzers.sh $(FUZZ)/fuzzers.txt

test: native fuzz-build
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)
	ENGINE_DIR=$(ROOT)/$(WASM)/apps/web node --test apps/web/tests/node/
	GPU_DIR=$(ROOT)/$(WASM)/fennorbeck-gpu node --test fennorbeck-gpu/tests/node/
	npm test
	npm run test:browser
	bash scripts/run-fuzzers.sh $(FUZZ)/fuzzers.txt

run: native
	./$(NATIVE)/apps/desktop/fennorbeck-desktop

clean:
	rm -rf build packages/ui-frontend/dist packages/ui-frontend/dist-browser-tests
