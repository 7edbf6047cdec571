#!/bin/sh
# Generates databases of 100,000 and 1,000,000 records and times the index
# sort against GNU sort on the same records. Usage: run_bench.sh BUILD_DIR [SIZES...]
set -e
build=${1:?build directory}
shift
sizes=${*:-100000 1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in $sizes; do
    "$build/bin/kx-gendb" --records "$n" --pointer 4 --out "$work/BENCH$n" > /dev/null
    echo "== $n records"
    "$build/bin/kx-sort-bench" --db "$work/BENCH$n"
done
