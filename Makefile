# Thin front end over CMake: `make` builds build/dalven, `make run` starts it, `make test` runs every test.
BUILD ?= build
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
# Debian's emscripten runs its JavaScript tools with node, which finds Debian's node modules
# (acorn) only through NODE_PATH.
export NODE_PATH := /usr/share/nodejs
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all run test configure clean bench fuzz web web-serve web-configure web-test web-bench transcripts package dist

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
	@$(MAKE) --no-print-directory web-test

# The web edition's tests: the number forms under node, the page in headless Chromium. Skipped,
# and said so, where emscripten is missing (CI installs it and never skips).
web-test:
	@if command -v emcmake >/dev/null; then \
	  $(MAKE) --no-print-directory web-configure && \
	  cmake --build $(WEB_BUILD) -j $(JOBS) && \
	  ctest --test-dir $(WEB_BUILD) --output-on-failure; \
	elif [ -n "$$CI" ]; then \
	  echo "emscripten is missing" >&2; exit 1; \
	else \
	  echo "SKIPPED: the web edition's tests (no emscripten: apt-get install emscripten)"; \
	fi

# The web edition: a static site in $(WEB_BUILD)/site, built with Debian's emscripten.
web-configure:
	@test -f $(WEB_BUILD)/CMakeCache.txt || emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel -DDALVEN_NATIVE_BUILD=$(abspath $(BUILD))

web: web-configure
	cmake --build $(WEB_BUILD) -j $(JOBS) --target dalven_web dalven_page dalven_font dalven_offline

web-serve: web
	@echo "Serving the web edition at http://127.0.0.1:$(WEB_PORT)/"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

# Rewrites the expected whole-run transcripts from the current program (after a change of the
# bank or the reports); read `git diff tests/run/transcripts` before committing them.
transcripts: configure
	cmake --build $(BUILD) -j $(JOBS) --target dalven_tests
	DALVEN_WRITE_TRANSCRIPTS=1 ./$(BUILD)/dalven_tests --gtest_filter='StreamTranscript.*'

package: configure
	@cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target deb

dist: configure
	@cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) --target dist

# Figures of the web edition (sizes, load and key times, idle CPU) and its screenshots.
web-bench: web
	cd tests/web && node figures.mjs $(abspath $(WEB_BUILD))/site $(abspath $(WEB_BUILD))/figures

bench: all
	python3 bench/bench.py ./$(BUILD)/dalven
	python3 bench/idle.py ./$(BUILD)/dalven

fuzz:
	bash tests/fuzz/run.sh $(or $(SECONDS_EACH),60)

clean:
	rm -rf $(BUILD) $(WEB_BUILD)
