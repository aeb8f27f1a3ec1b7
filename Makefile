# Thin front end over CMake: `make` builds build/dalven, `make run` starts it, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all run test configure clean bench fuzz

all: configure
	cmake --build $(BUILD) -j $(JOBS) --target dalven

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

run: all
	./$(BUILD)/dalven $(ARGS)

test: configure
	@cmake -S . -B $(BUILD) >/dev/null  # finds test tools installed since the first configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: all
	python3 bench/bench.py ./$(BUILD)/dalven
	python3 bench/idle.py ./$(BUILD)/dalven

fuzz:
	bash tests/fuzz/run.sh $(or $(SECONDS_EACH),60)

clean:
	rm -rf $(BUILD)
