#!/usr/bin/env bash
# The edit loop: builds and runs only the tests of the rules, parsers, the
# record store and the list's models (no engine, no window), in a minute or
# two. Arguments go to ctest, e.g. ./scripts/quick.sh -R test_wayin
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/configure.sh >/dev/null
cmake --build build -j2 --target velmo_quick_tests
exec ctest --test-dir build --output-on-failure -L quick -j2 "$@"
