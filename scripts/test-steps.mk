# The steps of scripts/test.sh, for GNU make: test.sh runs
#
#   make -f scripts/test-steps.mk -j JOBS -k -O STATE=FOLDER X86_TESTS=WHERE
#
# -j bounds the jobs of the whole run: each step takes one, and the builds
# in a step take more from make's job server (the + lines). -k runs every
# step whose prerequisites passed; a step whose prerequisite failed is not
# run, and test.sh names it. X86_TESTS is "guest" where the 32-bit build's
# tests run in the emulated guest, "native" where this machine runs them.
#
# `all` lists the steps roughly longest first, so that the last ones, which
# one job runs while the other is done, are short. Each step's time limit
# (seconds) is well above what it takes on 2 cores with empty caches.

# PLAN=yes names the steps that would run, one a line, and runs none.
ifeq ($(PLAN),yes)
STEP = @echo
else
STEP = +@bash scripts/test-step.sh "$(STATE)"
endif

ifeq ($(X86_TESTS),guest)
x86_tests := test-windows-x86-guest
else
x86_tests := test-windows-x86-native test-windows-x86-guest-check
endif

# make goes on to the next step in `all` when a step's prerequisite ends,
# and comes back to that step only once it has started every other one it
# can. So that the 32-bit tests, the longest step, start first, test.sh
# builds the 32-bit build on its own first and then names it built
# (X86_BUILT=yes), which drops it as their prerequisite.
ifeq ($(X86_BUILT),yes)
x86_build :=
else
x86_build := build-windows-x86
endif

all: $(x86_tests) build-linux-debug build-linux-release build-windows-x64 release debian13 fuzz \
     test-linux-release test-linux-debug test-windows-x64 build-windows-x86-time64
.PHONY: all $(x86_tests) build-windows-x86 build-linux-debug build-linux-release build-windows-x64 \
        build-windows-x86-time64 release debian13 fuzz test-linux-release test-linux-debug test-windows-x64

build-windows-x86 build-linux-debug build-linux-release build-windows-x64 build-windows-x86-time64:
	$(STEP) $@ 1200

test-windows-x86-guest: $(x86_build)
	$(STEP) $@ 2400
test-windows-x86-native: $(x86_build)
	$(STEP) $@ 1200
# Tests the same build folder as the native tests, so not beside them.
test-windows-x86-guest-check: test-windows-x86-native
	$(STEP) $@ 1200

test-linux-release: build-linux-release
	$(STEP) $@ 1200
test-linux-debug: build-linux-debug
	$(STEP) $@ 1200
test-windows-x64: build-windows-x64
	$(STEP) $@ 1200

# Builds the packages again, twice, from the objects the presets' builds
# left in ccache.
release: build-linux-release build-windows-x64
	$(STEP) $@ 1800

# The Linux build and its unit and system tests in a Debian 13 root.
debian13:
	$(STEP) $@ 2400

fuzz:
	$(STEP) $@ 1200
