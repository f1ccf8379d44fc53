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
# Objects are instrumented for the fuzzer; the fuzzer's own main comes at the link.
flags=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fsanitize-recover=pointer-overflow
    -DVELMO2_VERSION=\"fuzz\"
    -I"$source_dir")
link_flags=(-fsanitize=fuzzer,address,undefined)
# Each source is compiled once for all targets, through ccache when there is
# one (relative to the source folder, so another clone hits the same cache).
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(env CCACHE_BASEDIR="$source_dir" CCACHE_NOHASHDIR=1 ccache)
fi
jobs=$(nproc 2>/dev/null || echo 2)

# target: the program's sources it reads its input with
declare -A sources=(
    [json]="sys/Json.cpp"
    [ddata]="sys/Json.cpp rpc/DData.cpp"
    [torrent]="service/torrents/DownloadFiles.cpp engine/TorrentStore.cpp sys/Items.cpp sys/Json.cpp
               platform/System.cpp platform/Paths.cpp"
    [native]="capture/NativeHost.cpp service/wayin/CookieScope.cpp service/wayin/DoorRules.cpp service/wayin/AgainSource.cpp rpc/CurlSetup.cpp sys/AppState.cpp
              sys/BrowserItem.cpp sys/Items.cpp sys/Json.cpp"
    [forwarding]="service/wayin/Forwarding.cpp sys/Json.cpp platform/Net.cpp"
    [pasted]="service/wayin/PastedCommand.cpp service/wayin/DownloadOptions.cpp service/wayin/DoorRules.cpp
              service/wayin/AgainSource.cpp
              sys/BrowserItem.cpp sys/Items.cpp sys/Json.cpp"
    [import]="service/records/RecordExport.cpp service/wayin/DoorRules.cpp
              service/wayin/AgainSource.cpp sys/BrowserItem.cpp sys/Items.cpp sys/Json.cpp"
)
# VELMO2_FUZZ_TARGETS picks some ("torrent native"); all by default.
read -r -a targets <<<"${VELMO2_FUZZ_TARGETS:-json ddata torrent native forwarding pasted import}"

for target in "${targets[@]}"; do
    if [ -z "${sources[$target]+set}" ]; then
        echo "run.sh: no fuzz target $target" >&2
        exit 2
    fi
done

# The moc output of the forwarding receiver, a QObject; the fuzzer never opens a channel.
if [[ " ${targets[*]} " == *" forwarding "* ]]; then
    moc_out="$out/moc_Forwarding.cpp"
    if [ ! -f "$moc_out" ] || [ "$source_dir/service/wayin/Forwarding.h" -nt "$moc_out" ]; then
        "$moc" -I"$source_dir" "$source_dir/service/wayin/Forwarding.h" -o "$moc_out.tmp"
        mv "$moc_out.tmp" "$moc_out"
    fi
fi

# object file of one source, named after its path
object_of() {
    local rel=${1#"$source_dir"/}
    rel=${rel#"$out"/}
    echo "$out/obj/${rel//\//_}.o"
}
target_sources() {
    local target=$1
    echo "$here/${target}_fuzz.cpp"
    for s in ${sources[$target]}; do echo "$source_dir/$s"; done
    if [ "$target" = forwarding ]; then
        echo "$here/forwarding_links.cpp"
        echo "$out/moc_Forwarding.cpp"
    fi
}

mkdir -p "$out/obj"
mapfile -t all_sources < <(for target in "${targets[@]}"; do target_sources "$target"; done | sort -u)
compile_one() {
    local src=$1 obj
    obj=$(object_of "$src")
    "${launcher[@]}" "$compiler" "${flags[@]}" "${qtflags[@]}" -c "$src" -o "$obj.tmp" && mv "$obj.tmp" "$obj"
}
read -r -a qtflags <<<"$(pkg-config --cflags Qt6Core Qt6Network)"
echo "== compiling ${#all_sources[@]} sources"
compile_failed=0
running=0
for src in "${all_sources[@]}"; do
    compile_one "$src" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || compile_failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || compile_failed=1
    running=$((running - 1))
done
if [ "$compile_failed" -ne 0 ]; then
    echo "run.sh: a fuzz source did not compile" >&2
    exit 1
fi

status=0
for target in "${targets[@]}"; do
    binary="$out/${target}_fuzz"
    objects=()
    while read -r src; do objects+=("$(object_of "$src")"); done < <(target_sources "$target")
    libs=("${qt[@]}")
    if [ "$target" = forwarding ]; then
        libs=("${qtnet[@]}")
    elif [ "$target" = native ]; then
        # The cookie reader's file also follows redirects (never called here).
        libs=("${qtnet[@]}" -lcurl)
    fi
    "$compiler" "${link_flags[@]}" "${objects[@]}" "${libs[@]}" -o "$binary"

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
