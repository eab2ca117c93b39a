# The two set-up commands: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build test demo test-asan test-portable fuzz bench clean windows windows-deps test-windows

all: build

deps:
	@./tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELM_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900

demo: build
	@./examples/demo.sh $(BUILD)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Tests
# whose names end in "Slow" (hundreds of MiB of I/O) run in `make test` only.
ASAN_EXCLUDE ?= Slow$$
test-asan:
	@$(MAKE) --no-print-directory build BUILD=build-asan CMAKE_FLAGS="-DVELM_SANITIZE=ON -DVELM_BENCH=OFF"
	@cd build-asan && ctest --output-on-failure -j$(JOBS) --timeout 900 -E '$(ASAN_EXCLUDE)'

# The suite built the way the macOS build is made, as near as Linux gets:
# clang++ with libc++ and the portable POSIX platform layer (no Linux-only
# calls), with GoogleTest built from its sources for libc++.
PORTABLE_BUILD ?= build-portable
LIBCXX = -stdlib=libc++
test-portable: deps
	@./tools/install-deps.sh clang libc++-dev libc++abi-dev googletest
	@cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELM_BENCH=OFF \
	  -DVELM_PORTABLE_PLATFORM=ON -DVELM_GTEST_SOURCE=/usr/src/googletest \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$(LIBCXX)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(LIBCXX)" -DCMAKE_SHARED_LINKER_FLAGS="$(LIBCXX)" \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PORTABLE_BUILD) -j$(JOBS)
	@cd $(PORTABLE_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900

# libFuzzer targets (clang, ASan, UBSan) in build-fuzz; fuzz/README.md tells
# how to run a campaign.
FUZZ_BUILD ?= build-fuzz
fuzz:
	@./tools/install-deps.sh clang libclang-rt-14-dev cmake make pkg-config libpugixml-dev libsndfile1-dev libsoxr-dev libzip-dev
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)

# Every benchmark and the end-to-end session runs from a release build of its
# own, one table at the end (about an hour and up to 16 GiB of temporary
# files; docs/PERFORMANCE.md). BENCH_ARGS go to bench_session, e.g.
# BENCH_ARGS="--embedded-gib 1 --pairs 9".
BENCH_BUILD ?= build-bench
BENCH_ARGS ?=
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELM_TESTS=OFF -DVELM_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@./bench/run_all.sh $(BENCH_BUILD) $(BENCH_ARGS)

# The Windows build (x86_64, cross-built with Debian's mingw-w64): one
# self-contained build-windows/cli/velmora.exe and build-windows/host/reaper_velmora.dll
# that import only Windows' own DLLs. tools/windows-deps.sh cross-builds the
# libraries from Debian's source packages into a cache (minutes the first
# time, seconds after). `make test-windows` builds the suite too and runs it
# under wine.
WIN_BUILD ?= build-windows
WIN_TESTS ?= OFF
WINE_PACKAGES = wine wine64
windows:
	@deps=$$(JOBS=$(JOBS) ./tools/windows-deps.sh) && \
	  cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	    -DVELM_WIN_DEPS="$$deps" -DCMAKE_BUILD_TYPE=Release -DVELM_BENCH=OFF \
	    -DVELM_TESTS=$(WIN_TESTS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN_BUILD) -j$(JOBS)
	@echo "Built $(WIN_BUILD)/cli/velmora.exe and $(WIN_BUILD)/host/reaper_velmora.dll"

windows-deps:
	@JOBS=$(JOBS) ./tools/windows-deps.sh

# The suite under wine: discovery and ctest go through CMake's cross-compiling
# emulator (wine, with its prefix in $(WIN_BUILD)/wineprefix). The prefix is
# made first (its first start takes seconds, too long for test discovery
# running in parallel), and one wine server is kept running from before the
# build to the end, so that each test program starts in a tenth of a second.
# wineboot also starts wine's own services there, with no output: started by
# the first test instead, they would inherit its output pipe and hold it open
# for as long as the server runs, and ctest would wait for that test forever.
test-windows:
	@./tools/install-deps.sh $(WINE_PACKAGES)
	@mkdir -p $(WIN_BUILD)/wineprefix
	@export WINEPREFIX=$(CURDIR)/$(WIN_BUILD)/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=; \
	  wineserver -p && trap 'wineserver -k' EXIT && \
	  wine wineboot </dev/null >/dev/null 2>&1 && \
	  $(MAKE) --no-print-directory windows WIN_TESTS=ON && \
	  cd $(WIN_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900

clean:
	rm -rf build build-asan build-fuzz build-bench build-portable build-windows
