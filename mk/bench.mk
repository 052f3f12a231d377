# `make bench`: times kestview on the largest data files the format allows
# and on the sample, next to the floor of the same work (bench/run.sh), then
# the commands of kest against the kestview runs their goals name
# (bench/kest.sh), and the load on kest serve (bench/serve.sh). Not part of
# `make test` or CI. Its own build directory keeps the timed program free of
# whatever the main build was configured with.
BENCH_BUILD ?= build-bench

.PHONY: bench

bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_SANITIZE=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kestview kest bench_data $(if $(wildcard /usr/include/httplib.h),kest_serve_load)
	bash bench/run.sh $(BENCH_BUILD)
	bash bench/kest.sh $(BENCH_BUILD)
	$(if $(wildcard /usr/include/httplib.h),bash bench/serve.sh $(BENCH_BUILD))
