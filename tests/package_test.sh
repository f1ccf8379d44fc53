#!/usr/bin/env bash
# Builds the Debian package from the build folder into a temporary folder and
# checks what a user installs: a stripped program, the dependencies and the
# recommended font and translations.
set -euo pipefail
build=$1
for tool in cpack dpkg-deb readelf; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
deb=$(ls "$out"/*.deb)
fail=0
field() { dpkg-deb -f "$deb" "$1"; }
expect_in() { # field, package
    if ! field "$1" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2"; then
        echo "FAIL: $1 lacks $2: $(field "$1")"
        fail=1
    fi
}
expect_in Depends aria2
expect_in Recommends fonts-noto-cjk
expect_in Recommends qt6-translations-l10n
expect_in Recommends yt-dlp
expect_in Recommends ffmpeg
dpkg-deb -x "$deb" "$out/root"
program="$out/root/usr/bin/velmo2"
[ -x "$program" ] || { echo "FAIL: no /usr/bin/velmo2"; exit 1; }
if readelf -S "$program" | grep -Eq '\.debug_|\.symtab'; then
    echo "FAIL: the installed program is not stripped"
    fail=1
fi
[ -x "$out/root/usr/bin/velmo2-capture-host" ] || { echo "FAIL: no /usr/bin/velmo2-capture-host"; fail=1; }
[ -f "$out/root/usr/share/velmo2/velmo2-extension.zip" ] || { echo "FAIL: no packed extension"; fail=1; }
for manifest in etc/chromium/native-messaging-hosts etc/opt/chrome/native-messaging-hosts \
    usr/lib/mozilla/native-messaging-hosts; do
    file="$out/root/$manifest/org.velmo2.capture.json"
    if ! grep -q '"path": "/usr/bin/velmo2-capture-host"' "$file" 2>/dev/null; then
        echo "FAIL: $manifest/org.velmo2.capture.json missing or not naming /usr/bin/velmo2-capture-host"
        fail=1
    fi
done
dpkg-deb -e "$deb" "$out/control"
grep -qx /etc/chromium/native-messaging-hosts/org.velmo2.capture.json "$out/control/conffiles" 2>/dev/null ||
    { echo "FAIL: the manifests under /etc are not conffiles"; fail=1; }
echo "installed program: $(stat -c %s "$program") bytes"
exit $fail
