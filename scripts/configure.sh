#!/usr/bin/env bash
# Installs what is missing and configures a build folder (build/, or
# VELMO2_BUILD_DIR) with Ninja when the folder is new (one made with Make
# keeps Make). Arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
build=${VELMO2_BUILD_DIR:-build}
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
