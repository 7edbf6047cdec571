#!/bin/sh
# The pause/cancel check polled once per record of a walk over a generated
# database, against the same walk without it, both timed in this run.
# Usage: run.sh BUILD_DIR [RECORDS]
set -e
build=${1:?build directory}
records=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/kx-gendb" --records "$records" --out "$work/BENCH" > /dev/null
"$build/bin/kx-pause-bench" "$work/BENCH"
