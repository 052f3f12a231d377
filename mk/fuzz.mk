# `make fuzz`: builds the fuzz targets with clang (KEST_FUZZ): kest_fuzz (the
# viewer), kest_check_fuzz (the reader and kest check), and those of kest
# import gtfs, kest diff and kest serve; runs them for FUZZ_TIME seconds in
# all, in two rounds, with FUZZ_JOBS workers shared in each, from seed
# FUZZ_SEED (fuzz/run.sh); fails when a run saved a crash, timeout or
# out-of-memory input. `make fuzz-build` builds the targets and the seed
# writers only.
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-14
FUZZ_TIME ?= 300
FUZZ_SEED ?= 1
FUZZ_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); if [ $$n -le 2 ]; then echo 1; elif [ $$n -gt 9 ]; then echo 8; else echo $$((n - 1)); fi)

.PHONY: fuzz fuzz-build

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DKEST_FUZZ=ON -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kest_fuzz_all

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_JOBS) $(FUZZ_SEED)
