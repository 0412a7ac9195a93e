# Two commands: `make demo` and `make test`. Both install missing packages first.
BUILD  ?= build
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test demo clean

all: build

deps:
	@scripts/install-deps

# Configures after the packages are there, also under make -j; again when VRIQ_WERROR is
# set, which the configure reads (.ci/run sets it).
build: deps
	@[ -f $(BUILD)/build.ninja ] && [ -z "$$VRIQ_WERROR" ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@examples/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
