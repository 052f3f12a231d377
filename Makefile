# Thin wrapper over CMake: `make demo` and `make test` do all the set-up.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE = $(BUILD)/sample/network.dat
UTF8 = iconv -f CP932 -t UTF-8

.PHONY: all configure build demo test clean

all: build

configure:
	cmake -S . -B $(BUILD) -DKEST_BUILD_TESTS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The sample network's counts and its routes with their stations. Builds
# only what it shows (the viewer, the builder, the sample); a build directory
# not yet configured is configured without the tests, so the demo needs no
# test framework (a later `make test` turns them on).
demo:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DKEST_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kestview kestbuild sample_data
	$(BUILD)/kestview $(SAMPLE) 0 | $(UTF8)
	$(BUILD)/kestview $(SAMPLE) 7 | $(UTF8)
	@$(MAKE) --no-print-directory demo-graph  # the sample as a picture (mk/graph.mk)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Further targets (sanitizer run, fuzzing, benchmark, Windows build), one
# file each.
include $(wildcard mk/*.mk)
