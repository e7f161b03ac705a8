# Thin driver over CMake. `make demo` and `make check` set up a fresh machine.
JOBS        ?= $(shell nproc)
BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=
PREFIX      ?= /usr/local
DESTDIR     ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DPCAD_WERROR=ON
endif

.PHONY: all build programs bootstrap check test asan demo install package bench fuzz format clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The six programs only: no tests, fuzzers or benchmarks.
programs:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target programs

bootstrap:
	scripts/bootstrap

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPCAD_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

check: bootstrap
	$(MAKE) test
	$(MAKE) asan

demo: bootstrap programs
	scripts/demo $(BUILD)

# Installs into $(DESTDIR)$(PREFIX): bin/, share/man/man1/, share/pcad-suite/.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the same tree, in $(BUILD)/package/.
package: programs
	cd $(BUILD) && cpack -G DEB

bench: build
	scripts/bench $(BUILD)

fuzz: bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DPCAD_FUZZ=ON -DPCAD_TESTS=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCAD_SANITIZE=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
