#!/usr/bin/env bash
# Measures Velmo2 with public tools and prints the figures:
#   start-up to window shown, idle CPU and resident memory with the engine
#   running and 0 and 3,000 downloads, and the refresh pass against a bare
#   RPC call of the same request (Google Benchmark: bench_refresh, bench_rpc).
#   scripts/perf.sh [BUILD_DIR]        (default: build)
# Runs in a throw-away HOME under its own X server (Xvfb); touches nothing of
# yours. Needs: xvfb-run, curl, python3, /usr/bin/time.
set -euo pipefail

build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
program="$build/velmo2"
[ -x "$program" ] || { echo "perf.sh: $program not built" >&2; exit 1; }

if [ -z "${VELMO2_PERF_INNER:-}" ]; then
    # Everything below needs an X server of its own.
    VELMO2_PERF_INNER=1 exec xvfb-run -a "$0" "$build"
fi

work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/run XDG_CACHE_HOME=$work/home/.cache QT_QPA_PLATFORM=xcb
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export VELMO2_RPC_PORT=$port
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
settings=$XDG_CONFIG_HOME/Zirora.conf
engine=$XDG_DATA_HOME/Velmo2/aria2c
pid=

cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    local e
    e=$(pidof "$engine" 2>/dev/null || true)
    [ -n "$e" ] && kill $e 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
handle_of() { { sed -n "s/^AppHandle=//p" "$settings" 2>/dev/null || true; } | tr -d '"'; }
recorded_pid() { { sed -n "s/^AppPID=//p" "$settings" 2>/dev/null || true; } | tr -d '"'; }

# Starts the program; sets pid, and shown to the milliseconds until its
# window is mapped.
# The settings file stays: it holds the word the engine's secret is made from.
start_program() {
    local t0 t1 h
    t0=$(now_ms)
    "$program" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 3000); do
        h=$(handle_of)
        if [ "$(recorded_pid)" = "$pid" ] && [ -n "$h" ] && [ "$h" != 0 ] && xwininfo -id "$h" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            t1=$(now_ms)
            shown=$((t1 - t0))
            return 0
        fi
        sleep 0.01
    done
    echo "perf.sh: the window did not appear" >&2
    return 1
}
stop_program() {
    kill "$pid" && wait "$pid" 2>/dev/null || true
    pid=
}

# utime+stime of a process in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
idle_cpu() { # pid seconds -> percent of one core
    local a b
    a=$(cpu_ticks "$1")
    sleep "$2"
    b=$(cpu_ticks "$1")
    python3 -c "print(f'{($b - $a) / $(getconf CLK_TCK) / $2 * 100:.2f}')"
}

# Adds count paused downloads to the engine in one multicall.
add_paused() {
    local secret
    secret=$(sed -n 's/^rpc-secret=//p' "$XDG_DATA_HOME/Velmo2/aria2.conf")
    python3 - "$1" "$secret" "$port" <<'PY'
import json, sys, urllib.request
count, secret, port = int(sys.argv[1]), sys.argv[2], sys.argv[3]
calls = [{"methodName": "aria2.addUri",
          "params": ["token:" + secret, [f"http://127.0.0.1:9/perf-{i}.bin"], {"pause": "true", "dir": "/tmp"}]}
         for i in range(count)]
body = json.dumps({"jsonrpc": "2.0", "id": "perf", "method": "system.multicall", "params": [calls]}).encode()
req = urllib.request.Request(f"http://127.0.0.1:{port}/jsonrpc", body, {"Content-Type": "application/json"})
reply = json.load(urllib.request.urlopen(req, timeout=120))
added = sum(1 for r in reply["result"] if isinstance(r, list))
if added != count:
    sys.exit(f"only {added} of {count} added")
PY
}

echo "Velmo2 performance ($(nproc) cores, $(uname -r))"

start_program
cold=$shown
until [ -n "$(pidof "$engine" 2>/dev/null)" ]; do sleep 0.1; done
sleep 3
stop_program
warm=()
for _ in 1 2 3; do
    start_program
    warm+=("$shown")
    stop_program
done
echo "start-up to window shown: first start ${cold} ms (copies and starts the engine);" \
    "with the engine running ${warm[*]} ms"

period=${VELMO2_PERF_IDLE_SECONDS:-60}
start_program
sleep 5
echo "idle, engine running, 0 downloads:     CPU $(idle_cpu "$pid" "$period") % of a core over ${period} s," \
    "RSS $(( $(rss_kib "$pid") / 1024 )) MiB"
add_paused 3000
sleep 10 # the refresh picks them up
echo "idle, engine running, 3,000 downloads: CPU $(idle_cpu "$pid" "$period") % of a core over ${period} s," \
    "RSS $(( $(rss_kib "$pid") / 1024 )) MiB"
echo "engine ($(basename "$engine")) with 3,000 downloads: RSS $(( $(rss_kib "$(pidof "$engine")") / 1024 )) MiB"
stop_program

# The benchmarks print more than their results; the results go to a file.
bench_json() {
    "$build/bench/$1" --benchmark_filter="$2" --benchmark_out="$work/$1.json" \
        --benchmark_out_format=json >/dev/null 2>&1
    cat "$work/$1.json"
}
if [ -x "$build/bench/bench_refresh" ]; then
    bench_json bench_refresh 'BM_RefreshPass|BM_BareCurlPost' | python3 -c '
import json, sys
b = {x["name"].split("/")[0]: x for x in json.load(sys.stdin)["benchmarks"]}
p, c = b["BM_RefreshPass"], b["BM_BareCurlPost"]
print("refresh pass, 3,000 downloads: %.1f %s; bare RPC POST of the same request: %.1f %s; ratio %.2f"
      % (p["real_time"], p["time_unit"], c["real_time"], c["time_unit"], p["real_time"] / c["real_time"]))'
else
    echo "bench_refresh not built (cmake --build $build --target bench_refresh)"
fi
if [ -x "$build/bench/bench_rpc" ]; then
    bench_json bench_rpc . | python3 -c '
import json, sys
for x in json.load(sys.stdin)["benchmarks"]:
    print("  bench_rpc %s: %.2f %s" % (x["name"], x["real_time"], x["time_unit"]))'
fi
echo "peak memory of one start and close (/usr/bin/time -v):"
/usr/bin/time -v timeout -s TERM 8 "$program" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { printf "  %s MiB\n", int($2 / 1024) }'
