#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs the whole
# test suite. The exit code is ctest's. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/configure.sh
cmake --build build -j2
# Most tests wait on an engine, a timer or a server rather than compute, so a
# few run at once; those that put windows on a screen each get an X server of
# their own, and the few that need the machine to themselves run alone.
exec ctest --test-dir build --output-on-failure -j "${VELMO2_TEST_JOBS:-8}" "$@"
