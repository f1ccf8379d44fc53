#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UBSan into
# build-asan/ and runs the test suite there once. Any finding ends the test
# that made it, so the exit code (ctest's) says whether the run was clean.
# Arguments go to ctest, e.g. ./scripts/sanitize.sh -R test_engine
set -euo pipefail
cd "$(dirname "$0")/.."

VELMO2_BUILD_DIR=build-asan ./scripts/configure.sh -DVELMO2_SANITIZE=ON -DVELMO2_BENCHMARKS=OFF
cmake --build build-asan -j2

supp=$(pwd)/tests/sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
# The fuzz targets are a sanitizer run of their own (clang, libFuzzer). Tests
# that need a screen start an X server of their own.
exec ctest --test-dir build-asan --output-on-failure -j "${VELMO2_TEST_JOBS:-6}" -E '^fuzz$' "$@"
