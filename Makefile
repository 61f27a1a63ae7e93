# Quillmoor Explorer: `make test` and `make run` do all the set-up on a fresh Debian 12.
.PHONY: deps configure build test test-asan run bench fuzz clean

JOBS ?= $(shell nproc)

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan

test: build test-asan
	@ctest --preset default

run: build
	@if [ -x build/default/Sources/app-entry/quillmoor-explorer ]; then \
	  ./build/default/Sources/app-entry/quillmoor-explorer; \
	else \
	  echo "The application window does not exist yet: see README.md, 'What does not work yet'."; \
	fi

bench: build
	@for b in build/default/bench/quillmoor-bench-*; do [ -x "$$b" ] && "$$b"; done; true

# Fuzz targets under clang + libFuzzer + ASan/UBSan, each for FUZZ_SECONDS (default 60); see README.md.
fuzz:
	@./scripts/run-fuzzers.sh

clean:
	@rm -rf build
