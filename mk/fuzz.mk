# `make fuzz`: builds both fuzz targets with clang (KEST_FUZZ), kest_fuzz
# (the viewer) and kest_check_fuzz (the reader and kest check), and runs them
# side by side for FUZZ_TIME seconds with FUZZ_JOBS workers between them from
# seed FUZZ_SEED (fuzz/run.sh); fails when a run saved a crash, timeout or
# out-of-memory input. `make fuzz-build` builds the targets and the seed
# writer only.
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-14
FUZZ_TIME ?= 300
FUZZ_SEED ?= 1
FUZZ_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); if [ $$n -le 2 ]; then echo 1; elif [ $$n -gt 9 ]; then echo 8; else echo $$((n - 1)); fi)

.PHONY: fuzz fuzz-build

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DKEST_FUZZ=ON -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kest_fuzz kest_check_fuzz kest_fuzz_seeds

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_JOBS) $(FUZZ_SEED)
