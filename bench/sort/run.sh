#!/bin/sh
# The index sort as a user runs it, against GNU sort on the same records as
# text, in one run: kx-main --run sort, headless with a key script, timed
# from the start to the return to kx-main; GNU sort (LC_ALL=C) on one line
# per record holding the keys as the sort compares them (upper case, "~" as
# a blank, fields split by "|"), once with --parallel=1 and once with its
# threads. Lines of the keys alone are GNU sort's fastest case (with the
# whole record behind the keys it takes about twice as long). Two
# sorts: one text level (NAME) and three levels (STATE, CITY, AMOUNT as a
# number). Every round runs each job once, in turn, over the database in
# record order; the median of the rounds counts.
# Usage: run.sh BUILD_DIR [SIZES...] (1000000 4000000 10000000); BENCH_ROUNDS (5).
# KESTRIX_SORT_THREADS is passed on to the sort.
set -e
build=$(cd "${1:?build directory}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
sizes=${*:-1000000 4000000 10000000}
rounds=${BENCH_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin="$build/bin"
. "$here/../lib.sh"

elapsed() {  # elapsed CMD...: wall time of CMD in seconds
    _t0=$(now)
    "$@"
    _t1=$(now)
    echo "$_t0 $_t1" | awk '{ printf "%.3f", $2 - $1 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Untimed, before each run: the record-order index back and every dirty
# page written, so that no run pays for the one before.
prepare() {
    cp "$work/record-order.IDX" "$work/BENCH.IDX"
    printf '%s' "$1" > "$work/keys.txt"
    rm -f "$work/gnu.out"
    sync
}
kxsort() {  # the sort through kx-main with the prepared keys
    (cd "$work" && KESTRIX_KEYS="$work/keys.txt" KESTRIX_SCREEN="$work/screen.txt" TMPDIR="$work" \
        "$bin/kx-main" --no-sound --run sort BENCH < /dev/null > /dev/null 2>&1) || true
}
gnusort() {  # gnusort TEXT OPTIONS...: GNU sort of one of the texts
    _text=$1
    shift
    LC_ALL=C sort "$@" -t'|' "$work/$_text" > "$work/gnu.out"
}

one_keys='1<ENTER><ENTER>A<F10><ENTER>'
three_keys='4<ENTER><ENTER>A3<ENTER><ENTER>A8<ENTER>A<F10><ENTER>'
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in $sizes; do
    "$bin/kx-gendb" --records "$n" --pointer 4 --out "$work/BENCH" > /dev/null
    cp "$work/BENCH.IDX" "$work/record-order.IDX"
    # NAME 1-24, CITY 49-64, STATE 65-66, AMOUNT 92-101 of each record.
    tr '\r' '\n' < "$work/BENCH.DTA" | mawk -v one="$work/one.txt" -v three="$work/three.txt" '
        function key(s) { s = toupper(s); gsub(/~/, " ", s); return s }
        { amount = substr($0, 92, 10); gsub(/ /, "", amount); if (amount == "") amount = 0
          print key(substr($0, 1, 24)) > one
          print key(substr($0, 65, 2)) "|" key(substr($0, 49, 16)) "|" amount > three }'
    : > "$work/times"
    r=1
    while [ "$r" -le "$rounds" ]; do
        prepare "$one_keys"
        echo "one kx $(elapsed kxsort)" >> "$work/times"
        prepare
        echo "one gnu1 $(elapsed gnusort one.txt --parallel=1 -k1,1)" >> "$work/times"
        prepare
        echo "one gnu $(elapsed gnusort one.txt -k1,1)" >> "$work/times"
        prepare "$three_keys"
        echo "three kx $(elapsed kxsort)" >> "$work/times"
        prepare
        echo "three gnu1 $(elapsed gnusort three.txt --parallel=1 -k1,1 -k2,2 -k3,3n)" >> "$work/times"
        prepare
        echo "three gnu $(elapsed gnusort three.txt -k1,1 -k2,2 -k3,3n)" >> "$work/times"
        r=$((r + 1))
    done
    for job in one three; do
        kx=$(awk -v j="$job" '$1 == j && $2 == "kx" { print $3 }' "$work/times" | median)
        g1=$(awk -v j="$job" '$1 == j && $2 == "gnu1" { print $3 }' "$work/times" | median)
        g=$(awk -v j="$job" '$1 == j && $2 == "gnu" { print $3 }' "$work/times" | median)
        label=$([ "$job" = one ] && echo "one text level" || echo "three levels  ")
        echo "$n records, $label: kx-sort ${kx}s, GNU sort --parallel=1 ${g1}s (ratio $(echo "$kx $g1" |
            awk '{ printf "%.2f", $1 / $2 }')), GNU sort ${g}s (ratio $(echo "$kx $g" | awk '{ printf "%.2f", $1 / $2 }'))"
    done
done
echo "median of $rounds alternated rounds; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
