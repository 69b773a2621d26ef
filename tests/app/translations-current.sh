#!/usr/bin/env bash
# Fails when the Linguist files in TS_DIR are not what lupdate makes of the sources in SOURCE_DIR: a key used in
# the code but missing from them, or one they hold that the code no longer uses. ./run translations fixes that.
# Usage: translations-current.sh LUPDATE SOURCE_DIR TS_DIR [LUPDATE_OPTION...] (the build's own options)
set -euo pipefail

lupdate=$1
sources=$2
translations=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$translations"/*.ts "$work/"
"$lupdate" -silent "$@" "$sources" -ts "$work"/*.ts 2>/dev/null
stale=0
for file in "$translations"/*.ts; do
    if ! diff -u "$file" "$work/$(basename "$file")"; then
        echo "FAIL: $(basename "$file") is not current: run ./run translations and translate what it adds"
        stale=1
    fi
done
exit $stale
