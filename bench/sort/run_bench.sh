#!/bin/sh
# Generates databases of 100,000, 1,000,000 and 4,000,000 records and times
# the index sort against GNU sort on the same records, with the growth of the
# sort's time from each size to the next. Usage: run_bench.sh BUILD_DIR [SIZES...]
set -e
build=${1:?build directory}
shift
sizes=${*:-100000 1000000 4000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prev=
for n in $sizes; do
    "$build/bin/kx-gendb" --records "$n" --pointer 4 --out "$work/BENCH$n" > /dev/null
    echo "== $n records"
    "$build/bin/kx-sort-bench" --db "$work/BENCH$n" | tee "$work/out$n"
    rm -f "$work/BENCH$n".*
    if [ -n "$prev" ]; then
        a=$(sed -n 's/^kx sort total *\([0-9.]*\).*/\1/p' "$work/out$prev")
        b=$(sed -n 's/^kx sort total *\([0-9.]*\).*/\1/p' "$work/out$n")
        awk -v a="$a" -v b="$b" -v p="$prev" -v n="$n" \
            'BEGIN { printf "growth %s -> %s records: %.2f x (records %.1f x)\n", p, n, b / a, n / p }'
    fi
    prev=$n
done
