#!/usr/bin/env bash
# Installs what is missing, builds Velmo2 into build/ and starts it with the
# given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/configure.sh >/dev/null
cmake --build build -j2 --target velmo2
exec ./build/velmo2 "$@"
