#!/usr/bin/env bash
# Runs a test on an X server of its own (Xvfb), so that the tests that put
# windows on a screen run beside each other, each on a screen nobody else
# draws on or types into. The exit code is the test's.
#   own-display.sh COMMAND [ARG...]
# VELMO2_TEST_SCREEN sets the screen (default 1280x1024x24).
set -euo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "own-display.sh: Xvfb is missing (Debian: xvfb)" >&2
    exit 1
fi

numberfile=$(mktemp)
# -displayfd: the server takes the first free display itself and writes its
# number, so two of these started at once never race for one.
Xvfb -displayfd 3 -screen 0 "${VELMO2_TEST_SCREEN:-1280x1024x24}" -nolisten tcp \
    3>"$numberfile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$numberfile"' EXIT
trap 'exit 143' TERM INT

for _ in $(seq 200); do
    [ -s "$numberfile" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "own-display.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
if [ ! -s "$numberfile" ]; then
    echo "own-display.sh: Xvfb gave no display within 10 s" >&2
    exit 1
fi
DISPLAY=":$(head -n1 "$numberfile")"
export DISPLAY
"$@" &
child=$!
trap 'kill "$child" 2>/dev/null; exit 143' TERM INT
status=0
wait "$child" || status=$?
exit "$status"
