#!/usr/bin/env bash
# The service's rooms include only from the rooms below them and never from
# the door (service/*.h) or anything above the service; nothing below the
# service includes from it. Prints each include that breaks this.
#   layers_test.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: layers_test.sh SOURCE_DIR}"

# room: the rooms it may include from
declare -A below=(
    [rows]=""
    [torrents]=""
    [wayin]="torrents"
    [recovery]="torrents"
    [records]="rows"
    [speed]=""
    [media]="wayin torrents"
)

status=0
complain() {
    echo "$1: includes $2 ($3)"
    status=1
}

for room in "${!below[@]}"; do
    [ -d "service/$room" ] || { echo "service/$room is missing"; status=1; continue; }
    while IFS=: read -r file _ included; do
        included=${included#*\"}
        included=${included%\"*}
        case "$included" in
        service/"$room"/*) ;;
        service/*/*)
            other=${included#service/}
            other=${other%%/*}
            [[ " ${below[$room]} " == *" $other "* ]] ||
                complain "$file" "$included" "the $room room may include from: ${below[$room]:-no other room}"
            ;;
        service/*) complain "$file" "$included" "a room never includes the door" ;;
        ui/* | app/* | capture/*) complain "$file" "$included" "above the service" ;;
        esac
    done < <(grep -Hn '^#include "' service/"$room"/*.h service/"$room"/*.cpp)
done

for layer in platform sys engine rpc store net; do
    while IFS=: read -r file _ included; do
        complain "$file" "${included#*#include }" "$layer/ lies below the service"
    done < <(grep -Hn '^#include "\(service\|ui\|app\|capture\)/' "$layer"/*.h "$layer"/*.cpp || true)
done

[ "$status" -eq 0 ] && echo "every include goes downward"
exit "$status"
