#!/bin/sh
# Record selection through kx-query over a generated database, against mawk
# (LC_ALL=C) applying the same test to the same records as delimited text in
# the same order:
#   key     STATE IS CA OR NY AND AMOUNT GT 100, decided on the key parts
#   record  CITY = "Boston" OR CITY = "Chicago", read from every record
# each over the record-order index and over an index sorted on STATE, CITY
# (kx-sort), as a database is most of its life. The jobs take turns in
# BENCH_ROUNDS (5) rounds, whole processes; each prints the median of its
# rounds. Usage: run.sh BUILD_DIR [RECORDS]
set -e
build=$(cd "${1:?build directory}" && pwd)
# The baseline is mawk when it is there (the figure the targets name), or
# whatever awk is; AWK=... picks another.
AWK=${AWK:-$(command -v mawk || command -v awk)}
records=${2:-1000000}
rounds=${BENCH_ROUNDS:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$here/../lib.sh"

"$build/bin/kx-gendb" --records "$records" --out BENCH > /dev/null
as_text records.rec
sort_on_state_city rec.IDX srt.IDX
as_text records.srt

formula_of() {
    case $1 in
    key) echo 'STATE IS CA OR NY AND AMOUNT GT 100' ;;
    record) echo 'CITY = "Boston" OR CITY = "Chicago"' ;;
    esac
}
# The key formula reads STATE = CA OR STATE = "NY ": AND binds first and,
# with the text NY on its left, joins texts (the AMOUNT test adds an empty
# text). Fields are shown padded to their length.
awk_of() {
    case $1 in
    key) echo '$5 == "CA" || $5 == "NY" { print $1 }' ;;
    record) echo 'BEGIN { a = sprintf("%-16s", "Boston"); b = sprintf("%-16s", "Chicago") } $4 == a || $4 == b { print $1 }' ;;
    esac
}
query() {  # query JOB OUT, over the index in place
    "$build/bin/kx-query" BENCH "$(formula_of "$1")" > "$2"
}
peer() {  # peer JOB ORDER OUT
    LC_ALL=C "$AWK" -F'|' "$(awk_of "$1")" "records.$2" > "$3"
}

r=1
while [ "$r" -le "$rounds" ]; do
    for job in key record; do
        for order in rec srt; do
            cp "$order.IDX" BENCH.IDX
            once query $job "kx.$job.$order" >> "t.kx.$job.$order"
            echo >> "t.kx.$job.$order"
            once peer $job $order "awk.$job.$order" >> "t.awk.$job.$order"
            echo >> "t.awk.$job.$order"
        done
    done
    r=$((r + 1))
done

status=0
echo "records: $records; median of $rounds alternated rounds; ratio = kx-query time / $AWK time"
for job in key record; do
    for order in rec srt; do
        name="record-order index"; [ $order = srt ] && name="index sorted on STATE, CITY"
        if ! cmp -s "kx.$job.$order" "awk.$job.$order"; then
            echo "bench: kx-query and $AWK selected different records ($job, $order)" >&2
            status=1
        fi
        kx=$(median "t.kx.$job.$order")
        peer_t=$(median "t.awk.$job.$order")
        echo "== $job fields, $name: $(formula_of $job) ($(grep -c '' "kx.$job.$order") selected)"
        echo "$kx $peer_t" | awk '{ printf "   kx-query %s s   awk %s s   ratio %.2f\n", $1, $2, $1 / $2 }'
    done
    echo "$(median "t.kx.$job.srt") $(median "t.kx.$job.rec")" |
        awk -v j="$job" '{ printf "   %s fields: sorted index / record-order index %.2f   (target <= 1.5)\n", j, $1 / $2 }'
done
exit $status
