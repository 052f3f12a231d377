# `make test-sanitize`: the whole test suite on a second build with
# AddressSanitizer and UndefinedBehaviorSanitizer (KEST_SANITIZE), in which
# the end-to-end tests run the sanitized binary.
SANITIZE_BUILD ?= build-sanitize
# A finding aborts the process, so that it can never pass for one of the
# program's own ends (which exit with 0, 1 or 2).
SANITIZE_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
               UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1 \
               LSAN_OPTIONS=suppressions=$(CURDIR)/mk/lsan.supp

.PHONY: test-sanitize

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DKEST_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
