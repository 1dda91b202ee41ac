# make run   installs what is missing, builds and starts Torvane
# make test  installs what is missing, builds and runs every test
# make bench builds and runs the benchmarks
# make journeys-fonts  runs the journeys alone, under both font setups
# make fuzz  builds the fuzz harnesses with clang in build-fuzz/ (see fuzz/run.sh)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test journeys-fonts bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: start Torvane under a virtual one with 'xvfb-run make run'."; \
	  exit 1; \
	fi
	$(BUILD)/bin/torvane

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

journeys-fonts: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 -L journey

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && { echo "== $$b"; "$$b" || exit 1; }; done; true

FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-14

fuzz: deps
	@if ! command -v $(FUZZ_CXX) >/dev/null 2>&1; then \
	  echo "$(FUZZ_CXX) not found: the fuzz harnesses need clang 14 with libclang-rt-14-dev."; \
	  echo "make test still replays their corpora with the ordinary compiler."; \
	  exit 0; \
	fi; \
	cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo && \
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
