# Entry points: make run, make test, make bench, make build.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test test-native test-unit test-e2e test-desktop bench clean

all: build

deps:
	@scripts/bootstrap.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory | { grep -vE '^(\[ *[0-9]+%\] (Built|Building|Linking)|Consolidate|Scanning)' || true; }

run: build
	@scripts/run.sh $(BUILD)/nysk

test: build
	@scripts/test-all.sh $(BUILD)

bench: build
	@scripts/bench-all.sh $(BUILD)

clean:
	rm -rf $(BUILD) dist
