# The two set-up commands: `make run` and `make test`. Everything else is CMake.
BUILD ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test build package test-unit test-asan clean tsan

build:
	scripts/deps.sh run
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# With a display: the tray application. Without one: the drive list, and how to get the rest.
run: build
	@if [ -n "$(ARGS)" ] || [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		$(BUILD)/src/app/berthline $(ARGS); \
	else \
		$(BUILD)/src/app/berthline --list; \
		echo "No display: the tray application needs a desktop session (run make run there)."; \
	fi

test:
	scripts/deps.sh test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBERTHLINE_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBERTHLINE_SANITIZE=ON -DBERTHLINE_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	CI=$${CI:-true} scripts/run-tests.sh $(BUILD) $(ASAN_BUILD)

# On demand, not part of `make test` (too slow for CI): the unit and udisks tests under
# ThreadSanitizer. Races inside Qt and GLib, which are not built with it, are suppressed in
# tests/tsan.supp. Warnings do not stop it: with the sanitizer's instrumentation GCC 12 reports
# std::optional<QString> members as maybe uninitialised where they are not, as at -O3.
tsan:
	scripts/deps.sh test
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBERTHLINE_TSAN=ON -DBERTHLINE_WERROR=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	CI=$${CI:-true} TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp second_deadlock_stack=1 die_after_fork=0 $${TSAN_OPTIONS:-}" \
		ctest --test-dir $(TSAN_BUILD) -L '^(unit|udisks)$$' --output-on-failure --no-tests=error -j2

# A Debian package of the release build, in $(RELEASE_BUILD): `apt install ./$(RELEASE_BUILD)/berthline_*.deb`.
# Warnings stay visible but do not stop it (the default): a package must build with the compiler
# it gets.
package:
	scripts/deps.sh run
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(TSAN_BUILD)
