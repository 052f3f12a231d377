# `make windows`: kestview.exe and kest.exe for Windows consoles, cross-built
# from the same sources with Debian's MinGW-w64 compilers
# (cmake/mingw-w64-x86_64.cmake). The builder and the sample are not part of
# it: the tests that use them run on the Linux build.
# `make test-windows`: end-to-end tests of the Linux build, run against the
# .exe files under wine, expecting CR LF line ends and every other byte the same.
WINDOWS_BUILD ?= build-windows
WINDOWS_EXE = $(abspath $(WINDOWS_BUILD))/kestview.exe
WINDOWS_KEST_EXE = $(abspath $(WINDOWS_BUILD))/src/kest/kest.exe
WINE ?= wine
WINE_PREFIX = $(abspath $(WINDOWS_BUILD))/wineprefix
# Quiet wine (no debug channels, no hint about a missing 32-bit loader) and
# keep it from installing its .NET and browser add-ons or desktop menus.
WINE_ENV = WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all \
	WINEDLLOVERRIDES='mscoree=d;mshtml=d;winemenubuilder.exe=d'

# What the .exe must show once under wine, where the host's C run-time
# differs: the usage text; the not-found message (a directory among the
# names); every report kind on the sample network; the loader's fatal
# message and its assertion reports. The rest takes the same paths through
# the same modules and stays with the Linux run.
WINDOWS_TESTS ?= Front.NoFileNameGivesTheUsageText:Front.AFileThatDoesNotOpenIsNamedAsNotFound:Sample.*:Load.EveryRefusalOfTheLoader
# kest.exe: check and view on the sample, also under a name that is not
# ASCII; every report of the sample against kestview.exe's through iconv; and
# the decoding on the system's code page tables, bad bytes and long output;
# every command that writes, to names with Japanese characters, new and
# replaced, read back against the Linux build's output.
KEST_WINDOWS_TESTS ?= KestSample.*:View.EveryReportOfTheSampleIsTheViewersInUtf8:View.EveryByteThatDoesNotDecodeIsOneReplacementCharacter:View.ALongReportIsConvertedWhole:OutputNames.*

.PHONY: windows test-windows

# A release build: the .exe files go to users, who have no use for debug
# sections, and without them the tree is a fraction of its size. Optimised
# as the Linux build is (-O2): at -O3 the cross compiler warns falsely of
# copies past the end of bounded buffers.
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DKEST_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
	      '-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG' \
	      -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target kestview kest

# Wine's first start fills a new prefix (some seconds); done once, before and
# apart from the tests. Its chatter goes to a log.
$(WINE_PREFIX)/system.reg:
	@mkdir -p $(WINDOWS_BUILD)
	@echo "== wine: first start in $(WINE_PREFIX) (log: $(WINDOWS_BUILD)/wineboot.log)"
	$(WINE_ENV) wineboot --init > $(WINDOWS_BUILD)/wineboot.log 2>&1
	$(WINE_ENV) wineserver --wait

# In a new prefix the first program that opens a file of a non-ASCII name
# has been seen to get no output once; kest.exe opens one before the tests,
# so that they meet a prefix that is fully set up.
# The harness reads a run's output until every writer has closed it. Wine's
# own services, started with the first program of a session, would inherit
# those pipes and keep each run open until the server idles out; so the
# server is made persistent and the session started here, with its output
# elsewhere, and stopped when the tests end. The filter's patterns are
# checked first: a renamed test must not drop out unnoticed. A test that
# fails runs once more (mk/wine-rerun.sh says why).
test-windows: build windows $(WINE_PREFIX)/system.reg
	@set -ef; export $(WINE_ENV); e2e=$(BUILD)/tests/e2e_tests; kest_e2e=$(BUILD)/tests/kest/kest_e2e_tests; \
	for pat in $(subst :, ,$(WINDOWS_TESTS)); do \
	  $$e2e --gtest_list_tests --gtest_filter="$$pat" | grep -q '^  ' || \
	    { echo "test-windows: no end-to-end test matches $$pat" >&2; exit 1; }; \
	done; \
	for pat in $(subst :, ,$(KEST_WINDOWS_TESTS)); do \
	  $$kest_e2e --gtest_list_tests --gtest_filter="$$pat" | grep -q '^  ' || \
	    { echo "test-windows: no end-to-end test of kest matches $$pat" >&2; exit 1; }; \
	done; \
	echo "== wine: $$($(WINE) --version), session start"; \
	trap 'wineserver --kill' EXIT; \
	wineserver --persistent < /dev/null > /dev/null 2>&1; \
	wineboot < /dev/null >> $(WINDOWS_BUILD)/wineboot.log 2>&1; \
	cp $(BUILD)/sample/network.dat "$(WINDOWS_BUILD)/駅.dat"; \
	$(WINE) $(WINDOWS_KEST_EXE) view "$(WINDOWS_BUILD)/駅.dat" < /dev/null >> $(WINDOWS_BUILD)/wineboot.log 2>&1 || true; \
	export KEST_TEST_RUNNER=$(WINE) KEST_TEST_BINARY=$(WINDOWS_EXE) \
	  KEST_TEST_KEST_BINARY=$(WINDOWS_KEST_EXE) KEST_TEST_CRLF=1; \
	bash mk/wine-rerun.sh $$e2e '$(WINDOWS_TESTS)'; \
	bash mk/wine-rerun.sh $$kest_e2e '$(KEST_WINDOWS_TESTS)'
