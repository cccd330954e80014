# The two commands: `make run` starts the test program, `make test` runs every test.
# Each installs missing Debian packages first, then configures (once) and builds incrementally.

.PHONY: run test build deps fuzz-long bench clean install

deps:
	@bash tools/install-deps.sh

build/default/build.ninja:
	cmake --preset default

build/fuzz/build.ninja:
	cmake --preset fuzz

build: deps build/default/build.ninja
	cmake --build --preset default

run: build
	@bash tools/run.sh

test: build build/fuzz/build.ninja
	cmake --build --preset fuzz
	ctest --preset default
	ctest --preset fuzz

# The fuzz targets for longer (FUZZ_SECONDS each, default 300).
fuzz-long: deps build/fuzz/build.ninja
	cmake --build --preset fuzz
	bash tools/fuzz-long.sh build/fuzz $${FUZZ_SECONDS:-300}

# Installs the library, its headers, the tools and the CMake and pkg-config files under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install build/default --prefix "$(PREFIX)"

bench: build
	@for b in build/default/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
