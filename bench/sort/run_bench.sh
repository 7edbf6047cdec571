#!/bin/sh
# Generates databases of 100,000, 1,000,000 and 4,000,000 records and times
# the index sort against GNU sort on the same records, with the growth of the
# sort's time from each size to the next.
# Usage: run_bench.sh BUILD_DIR [SIZES...]; BENCH_ROUNDS (3) rounds.
#
# The sizes take turns within each round and each size counts its fastest
# round, so that a slow spell of the machine falls on every size alike
# instead of on whichever size happened to run in it.
set -e
build=${1:?build directory}
shift
sizes=${*:-100000 1000000 4000000}
rounds=${BENCH_ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in $sizes; do
    "$build/bin/kx-gendb" --records "$n" --pointer 4 --out "$work/BENCH$n" > /dev/null
done
r=1
while [ "$r" -le "$rounds" ]; do
    for n in $sizes; do
        "$build/bin/kx-sort-bench" --db "$work/BENCH$n" --repeat 1 > "$work/out$n.$r"
    done
    r=$((r + 1))
done
prev=
for n in $sizes; do
    echo "== $n records"
    # The fastest round's lines, then GNU sort's fastest time and the ratio
    # of the two fastest times.
    best=$(for f in "$work/out$n".*; do
        printf '%s %s\n' "$(sed -n 's/^kx sort total *\([0-9.]*\).*/\1/p' "$f")" "$f"
    done | sort -n | head -n 1)
    kx=${best%% *}
    gnu=$(cat "$work/out$n".* | sed -n 's/^GNU sort *\([0-9.]*\).*/\1/p' | sort -n | head -n 1)
    grep -v -e '^GNU sort' -e '^ratio' -e '^kx sort total' "${best#* }"
    echo "kx sort total      $kx s (multi-way merge, fastest of $rounds rounds)"
    echo "GNU sort           $gnu s (fastest of $rounds rounds)"
    awk -v a="$kx" -v b="$gnu" 'BEGIN { printf "ratio kx/GNU       %.2f\n", a / b }'
    echo "$kx" > "$work/total$n"
    if [ -n "$prev" ]; then
        awk -v a="$(cat "$work/total$prev")" -v b="$kx" -v p="$prev" -v n="$n" \
            'BEGIN { printf "growth %s -> %s records: %.2f x (records %.1f x)\n", p, n, b / a, n / p }'
    fi
    prev=$n
done
