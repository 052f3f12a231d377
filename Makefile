# Thin wrapper over CMake: `make demo` and `make test` do all the set-up.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE = $(BUILD)/sample/network.dat
UTF8 = iconv -f CP932 -t UTF-8

.PHONY: all configure build demo test package clean deps

all: build

# The Debian packages each goal needs come from the one list, PACKAGES
# (mk/debian.pkgs). Those missing are installed by `deps` when make runs as
# root; otherwise make stops at once with one line that names them.
PACKAGES ?= mk/debian.pkgs
DEPS_all = test
DEPS_build = test
DEPS_configure = test
DEPS_test = test
DEPS_test-sanitize = test
DEPS_demo = demo
DEPS_demo-graph = demo
DEPS_package = package
DEPS_GOALS := $(sort $(foreach g,$(or $(MAKECMDGOALS),all),$(DEPS_$(g))))
MISSING := $(sort $(foreach g,$(DEPS_GOALS),$(shell sh mk/deps.sh missing $(PACKAGES) $(g))))
ifneq ($(MISSING),)
ifneq ($(shell id -u),0)
$(error missing Debian packages: $(MISSING); install them with: sudo apt-get install $(MISSING))
endif
endif

deps:
	@for g in $(DEPS_GOALS); do sh mk/deps.sh install $(PACKAGES) $$g || exit; done

configure: deps
	cmake -S . -B $(BUILD) -DKEST_BUILD_TESTS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The sample network's counts and its routes with their stations. Builds
# only what it shows (the viewer, the builder, the sample); a build directory
# not yet configured is configured without the tests, so the demo needs no
# test framework (a later `make test` turns them on).
demo: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DKEST_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kestview kestbuild sample_data
	$(BUILD)/kestview $(SAMPLE) 0 | $(UTF8)
	$(BUILD)/kestview $(SAMPLE) 7 | $(UTF8)
	@$(MAKE) --no-print-directory demo-graph  # the sample as a picture (mk/graph.mk)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# build/kest_VERSION_amd64.deb: both programs, their manual pages, the shell
# completions and docs/. A build directory not yet configured is configured
# without the tests.
package: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DKEST_BUILD_TESTS=OFF
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target package

clean:
	rm -rf $(BUILD)

# Further targets (sanitizer run, fuzzing, benchmark, Windows build), one
# file each.
include $(wildcard mk/*.mk)
