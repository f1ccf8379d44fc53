#!/bin/sh
# Brings res/translations/velmo2_en.ts up to date with the texts in the sources.
# New texts arrive unfinished; translate them (Qt Linguist or an editor) before
# committing: the translations test fails while one is left.
set -e
cd "$(dirname "$0")/.."
LUPDATE=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
exec "$LUPDATE" -I . -extensions cpp,h -source-language zh_CN -target-language en \
    -locations none -no-obsolete ui service store rpc sys engine platform app \
    -ts "${1:-res/translations/velmo2_en.ts}"
