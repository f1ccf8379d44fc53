#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and sanitizers into OUT and
# runs each for a bounded time on a copy of its seed corpus. Exits non-zero
# when a target crashes, leaks, trips a sanitizer or fails to build.
#   run.sh OUT [SECONDS_PER_TARGET]
set -euo pipefail

out=${1:?usage: run.sh OUT [SECONDS_PER_TARGET]}
seconds=${2:-${VELMO2_FUZZ_SECONDS:-20}}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

compiler=${CLANGXX:-clang++}
if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "run.sh: $compiler not found (Debian: clang libclang-rt-14-dev)" >&2
    exit 1
fi

read -r -a qt <<<"$(pkg-config --cflags --libs Qt6Core)"
read -r -a qtnet <<<"$(pkg-config --cflags --libs Qt6Core Qt6Network)"
moc="$(pkg-config --variable=libexecdir Qt6Core)/moc"
flags=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
    -fsanitize-recover=pointer-overflow
    -DVELMO2_VERSION=\"fuzz\"
    -I"$source_dir")

# target: the program's sources it reads its input with
declare -A sources=(
    [json]="sys/Json.cpp"
    [ddata]="sys/Json.cpp rpc/DData.cpp"
    [torrent]="service/DownloadFiles.cpp engine/TorrentStore.cpp sys/Items.cpp sys/Json.cpp
               platform/System.cpp platform/Paths.cpp"
    [native]="capture/NativeHost.cpp service/CookieScope.cpp rpc/CurlSetup.cpp sys/AppState.cpp
              sys/BrowserItem.cpp sys/Items.cpp sys/Json.cpp"
    [forwarding]="service/Forwarding.cpp sys/Json.cpp platform/Net.cpp"
    [pasted]="service/PastedCommand.cpp service/DownloadOptions.cpp
              sys/BrowserItem.cpp sys/Items.cpp sys/Json.cpp"
)
# VELMO2_FUZZ_TARGETS picks some ("torrent native"); all by default.
read -r -a targets <<<"${VELMO2_FUZZ_TARGETS:-json ddata torrent native forwarding pasted}"

status=0
for target in "${targets[@]}"; do
    if [ -z "${sources[$target]+set}" ]; then
        echo "run.sh: no fuzz target $target" >&2
        exit 2
    fi
    binary="$out/${target}_fuzz"
    srcs=("$here/${target}_fuzz.cpp")
    for s in ${sources[$target]}; do srcs+=("$source_dir/$s"); done
    libs=("${qt[@]}")
    extra=()
    if [ "$target" = forwarding ]; then
        # Its receiver is a QObject; the fuzzer never opens a channel.
        extra=("$here/forwarding_links.cpp" "$out/moc_Forwarding.cpp")
        libs=("${qtnet[@]}")
    elif [ "$target" = native ]; then
        # The cookie reader's file also follows redirects (never called here).
        libs=("${qtnet[@]}" -lcurl)
    fi
    # Rebuild only when a source or its header is newer than the binary.
    rebuild=0
    [ -x "$binary" ] || rebuild=1
    for s in "${srcs[@]}" "$here/forwarding_links.cpp"; do
        [ "$s" -nt "$binary" ] && rebuild=1
        [ -f "${s%.cpp}.h" ] && [ "${s%.cpp}.h" -nt "$binary" ] && rebuild=1
    done
    [ "$source_dir/sys/Json.h" -nt "$binary" ] && rebuild=1
    if [ "$rebuild" -eq 1 ]; then
        echo "== building $target"
        if [ "$target" = forwarding ]; then
            "$moc" -I"$source_dir" "$source_dir/service/Forwarding.h" -o "$out/moc_Forwarding.cpp"
        fi
        "$compiler" "${flags[@]}" "${srcs[@]}" "${extra[@]}" "${libs[@]}" -o "$binary"
    fi

    # The seeds stay as they are in the tree; what the run finds goes to OUT.
    corpus="$out/corpus-$target"
    mkdir -p "$corpus" "$out/crashes-$target"
    cp -n "$here/corpus/$target"/* "$corpus"/ 2>/dev/null || true

    echo "== running $target for ${seconds}s"
    if ! (cd "$out/crashes-$target" &&
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions="$here/ubsan.supp" \
        "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -max_len=65536 -print_final_stats=1 "$corpus"); then
        echo "run.sh: $target FAILED; reproducer in $out/crashes-$target" >&2
        status=1
    fi
done
exit $status
