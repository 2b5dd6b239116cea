# QuorvanPDF: `make run` sets up, builds and starts the program; `make test` sets up, builds and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all setup ui build build-asan run test bench fuzz install uninstall deb clean

all: build

setup:
	@bash scripts/setup.sh

ui: setup
	@bash apps/desktop/ui/tools/npm.sh run --silent build

build: setup ui
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@ninja -C $(BUILD) -j $(JOBS)

build-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVAN_SANITIZE=ON -DQUORVAN_DESKTOP=OFF >/dev/null
	@ninja -C $(ASAN_BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build build-asan
	@bash scripts/test.sh $(BUILD) $(ASAN_BUILD)

bench: build
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_BENCH=ON -DQUORVAN_DESKTOP=OFF >/dev/null
	@ninja -C build-bench -j $(JOBS)
	@bash scripts/bench.sh build-bench

# FUZZ_SECONDS per target (default 60).
fuzz: setup
	@bash scripts/fuzz.sh $(or $(FUZZ_SECONDS),60)

# PREFIX (default ~/.local, /usr/local as root) and DESTDIR as usual.
install: build
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" bash scripts/install.sh install $(BUILD)/apps/desktop/platform/quorvan

uninstall:
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" bash scripts/install.sh uninstall

# The Debian package of the same files, in $(BUILD); scripts/deb-check.sh installs it into a clean Debian 12.
deb: build
	@bash scripts/deb.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
