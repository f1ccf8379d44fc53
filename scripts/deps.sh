#!/usr/bin/env bash
# Installs what Velmo2 needs to build, test and run on Debian 12. When
# everything is present it does nothing, needs no network and returns at once.
set -euo pipefail

required=(
    cmake g++ make ninja-build ccache lld
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-l10n-tools qt6-tools-dev
    libcurl4-openssl-dev libssl-dev openssl rapidjson-dev libjemalloc-dev
    qtkeychain-qt6-dev
    aria2
    yt-dlp ffmpeg
    clang libclang-rt-14-dev
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth xdotool imagemagick openbox x11-utils dbus-daemon
    fonts-noto-cjk qt6-translations-l10n
    chromium firefox-esr
)
# Installed along with the others when apt-get runs anyway; a missing one
# alone is no reason to go to the network.
optional=(dbus-x11)

# Prints the packages among the arguments that are not installed.
not_installed() {
    local present
    # dpkg-query fails when it knows a package not at all; what it printed counts.
    present=$({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null || true; } |
        awk '$1 == "ii" { print $2 }')
    local package
    for package in "$@"; do
        grep -qxF -- "$package" <<<"$present" || echo "$package"
    done
}

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "deps.sh: no dpkg/apt-get here; install these packages (Debian names) yourself:" >&2
    echo "  ${required[*]}" >&2
    exit 0
fi

mapfile -t missing < <(not_installed "${required[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "deps.sh: missing packages: ${missing[*]}" >&2
    echo "deps.sh: run this script as root or install sudo" >&2
    exit 1
fi

echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

for package in $(not_installed "${optional[@]}"); do
    "${as_root[@]}" apt-get install -y --no-install-recommends "$package" ||
        echo "deps.sh: optional package $package not installed; carrying on" >&2
done
