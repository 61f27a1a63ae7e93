# Quillmoor Explorer: `make test` and `make run` do all the set-up on a fresh Debian 12.
.PHONY: deps configure build test test-asan test-debian12-kernel run bench fuzz clean

# Compiles and tests run as many at a time as the machine has cores; every test holds beside any other.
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
	@ctest --preset asan -j $(JOBS)

# After the host's tests, the helper's kernel-dependent tests again on Debian 12's own kernel under qemu, and the
# installed helper under Debian 12's systemd on its 6.1 and 6.12 kernels.
test: build test-asan
	@ctest --preset default -j $(JOBS)
	@QLM_GUEST_CPUS=$${QLM_GUEST_CPUS:-$(JOBS)} ./tests/guest/kernel-tests.sh build/default

# That last step alone (see README.md).
test-debian12-kernel: build
	@QLM_GUEST_CPUS=$${QLM_GUEST_CPUS:-$(JOBS)} ./tests/guest/kernel-tests.sh build/default

run: build
	@./build/default/Sources/app-entry/quillmoor-explorer

# Runs every benchmark but the soak (hours; run it on its own, see README.md); fails when one of them fails or
# none was built.
bench: build
	@set -e; found=0; \
	for b in build/default/bench/quillmoor-bench-*; do \
	  [ -x "$$b" ] || continue; case "$$b" in *-soak) continue;; esac; found=1; "$$b"; \
	done; \
	[ $$found -eq 1 ] || { echo "make bench: no benchmark was built" >&2; exit 1; }

# Fuzz targets under clang + libFuzzer + ASan/UBSan, each for FUZZ_SECONDS (default 60); see README.md.
fuzz:
	@./scripts/run-fuzzers.sh

clean:
	@rm -rf build
