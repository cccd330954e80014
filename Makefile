# The two commands: `make run` starts the test program, `make test` runs every test.
# Each installs missing Debian packages first, then configures (once) and builds incrementally.

.PHONY: run test build deps fuzz-long bench clean install check-format format check-symbols windows

deps:
	@bash tools/install-deps.sh

build/default/build.ninja:
	cmake --preset default

build/fuzz/build.ninja:
	cmake --preset fuzz

build/tsan/build.ninja:
	cmake --preset tsan

build: deps build/default/build.ninja
	cmake --build --preset default

# The Windows build (mingw-w64, static: no DLL beside the programs): the library, the tools under build/windows/tools
# and build/windows/app/MovieTimingTest.exe with op.ogv. The Linux build comes first, for its generators; the
# libraries it links are cross-built once from Debian's sources (tools/windows/build-deps.sh).
windows: build
	bash tools/windows/build-deps.sh
	@test -f build/windows/build.ninja || cmake --preset windows
	cmake --build --preset windows

run: build
	@bash tools/run.sh

# The suite three times: the GCC build (with the check of the installed library's global symbols), then under
# AddressSanitizer and UndefinedBehaviorSanitizer (with the fuzz targets, each run from its seeds for a bounded
# number of inputs), then the threaded tests under ThreadSanitizer; then the Windows build's suite and its
# program under Wine. ctest runs as many cases at once as the machine has cores (TEST_JOBS).
TEST_JOBS ?= $(shell nproc)
test: build build/fuzz/build.ninja build/tsan/build.ninja windows
	cmake --build --preset fuzz
	cmake --build --preset tsan
	ctest --preset default -j $(TEST_JOBS)
	ctest --preset fuzz -j $(TEST_JOBS)
	ctest --preset tsan -j $(TEST_JOBS)
	bash tools/windows/wine-tests.sh

# The layout of every C/C++ source against .clang-format; `make format` rewrites what differs.
check-format: deps
	@bash tools/check-format.sh

format: deps
	@bash tools/check-format.sh --fix

# The installed library's global symbols: public functions or inside namespace zb (also part of `make test`).
check-symbols: build
	@bash tools/check-symbols.sh build/default

# The fuzz targets for longer (FUZZ_SECONDS each, default 300).
fuzz-long: deps build/fuzz/build.ninja
	cmake --build --preset fuzz --target fuzzers
	bash tools/fuzz-long.sh build/fuzz $${FUZZ_SECONDS:-300}

# Installs the library, its headers, the tools and the CMake and pkg-config files under PREFIX; builds only
# what it installs.
PREFIX ?= /usr/local
install: deps build/default/build.ninja
	cmake --build --preset default --target install_parts
	cmake --install build/default --prefix "$(PREFIX)"

bench: build
	@for b in build/default/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
