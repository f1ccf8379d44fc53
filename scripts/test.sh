#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs the whole
# test suite. The exit code is ctest's.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
# Tests that need a real X server get one, large enough for the window and a
# dialog beside it; the others run offscreen.
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure "$@"
