# Tovrask: `make run` starts the program, `make test` runs every test (inside the
# isolated LAN). Both install what is missing first.

BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
LAN        := tests/lan/run
CTEST      := ctest --output-on-failure --timeout 300 -j $(JOBS)

.PHONY: all deps build test test-main test-asan test-tsan test-fuzz clean

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite in the isolated LAN, then again under ASan+UBSan, the threaded tests
# under TSan, and each fuzz target for a fixed number of runs.
test: build
	$(MAKE) --no-print-directory test-main test-asan test-tsan test-fuzz test-windows

test-main:
	$(LAN) $(CTEST) --test-dir $(BUILD)

build-asan/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTOVRASK_ASAN=ON -DTOVRASK_BENCH=OFF $(CMAKE_ARGS)

test-asan: build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  $(LAN) $(CTEST) --test-dir build-asan

build-tsan/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTOVRASK_TSAN=ON -DTOVRASK_BENCH=OFF $(CMAKE_ARGS)

test-tsan: build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(LAN) $(CTEST) --test-dir build-tsan -L threaded

build-fuzz/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTOVRASK_FUZZ=ON -DTOVRASK_ASAN=ON -DTOVRASK_GUI=OFF -DTOVRASK_BENCH=OFF $(CMAKE_ARGS)

FUZZ_RUNS ?= 200000
test-fuzz: build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	scripts/run-fuzzers build-fuzz -runs=$(FUZZ_RUNS)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(WINBUILD)

# The Debian package of what `build` made, in $(BUILD) (cpack packages, it does not compile).
# `make install` installs into PREFIX (default /usr/local); DESTDIR works as usual.
.PHONY: package install
PREFIX ?= /usr/local

package: build
	cd $(BUILD) && cpack -G DEB

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The flood benchmark, inside the isolated LAN: one table of the bare receive loops beside
# the program (BENCH_ARGS passes --count, --senders, --repeat, --sustained-seconds).
# `make bench-sustained` runs only the lasting flood against the row cap (SUSTAINED_SECONDS, 60 by
# default) and prints its figures; `make bench-micro` runs the micro-benchmarks of the
# per-reply work.
.PHONY: bench bench-sustained bench-micro fuzz
BENCH_ARGS ?=

bench: build
	$(LAN) $(BUILD)/bench/tovrask-flood-bench $(BENCH_ARGS)

SUSTAINED_SECONDS ?= 60
bench-sustained: build
	$(LAN) $(BUILD)/bench/tovrask-window-bench --measure sustained --seconds $(SUSTAINED_SECONDS)

bench-micro: build
	$(BUILD)/bench/tovrask-micro-bench

# Each fuzz target for FUZZ_SECONDS over its corpus in fuzz/corpus/<name>/.
FUZZ_SECONDS ?= 60
fuzz: build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	scripts/run-fuzzers build-fuzz -max_total_time=$(FUZZ_SECONDS)

# The desktop program. `make run` starts it on this machine's real network: the product
# command for a real bench with real devices. `make demo` starts it inside the isolated LAN
# beside tovrask-sim serving eight devices (on an Xvfb display when there is none); press
# Scan. DEMO_ARGS="--screenshot FILE" presses Scan itself and saves the window as a PNG.
# The desktop program end to end on real display stacks, inside the isolated LAN: Xvfb
# without a window manager, openbox at scale 1 and 2, Weston on Wayland.
.PHONY: test-desktop
test-desktop: build
	$(LAN) $(CTEST) --test-dir $(BUILD) -R '^desktop_e2e_'

.PHONY: run demo
DEMO_ARGS ?=

run: build
	$(BUILD)/app/Tovrask

demo: build
	$(LAN) app/demo $(BUILD) $(DEMO_ARGS)

# The Windows build: cross-compiled with mingw-w64 into build-windows/ (Tovrask.exe,
# tovrask-cli.exe, tovrask-sim.exe and the test programs), its tests run under Wine inside
# the isolated LAN, and the installer: Tovrask-<version>-win64.msi and a .zip beside it.
.PHONY: windows test-windows package-windows
WINBUILD ?= build-windows

$(WINBUILD)/build.ninja:
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake $(CMAKE_ARGS)

windows: deps $(WINBUILD)/build.ninja
	cmake --build $(WINBUILD) -j $(JOBS)

test-windows: windows
	$(CTEST) --test-dir $(WINBUILD)

package-windows: windows
	cmake --build $(WINBUILD) --target package-windows
