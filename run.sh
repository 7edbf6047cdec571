#!/bin/sh
# Set-up (packages, configure, build), then the suite on a working copy of
# the bundled sample database.
set -eu
ROOT=$(cd "$(dirname "$0")" && pwd)
"$ROOT/scripts/setup.sh" "$ROOT/build"
DATA="$ROOT/build/sample-data"
if [ ! -f "$DATA/SAMPLE.HDR" ]; then
    mkdir -p "$DATA"
    cp "$ROOT"/examples/SAMPLE.* "$DATA/"
fi
exec "$ROOT/build/bin/kx-main" "$@" "$DATA/SAMPLE"
