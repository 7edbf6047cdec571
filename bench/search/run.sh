#!/bin/sh
# kx-srch on generated databases, each against a text-tool baseline timed in
# the same run (the program runs headless from kx-main with a key script,
# start-up included; every round runs each job once, in turn, and the median
# of the rounds counts):
# - duplicates within a database of RECORDS records sorted on a 35-character
#   name key (list to disk, no deletion) against cut -c1-35 | LC_ALL=C uniq -d
#   on the records as text in the same order;
# - duplicates between it and a second sorted database of RECORDS records
#   (a tenth of its names also in the first) on the name, list to disk, then
#   with automatic deletion, against LC_ALL=C join on the two sorted name
#   texts;
# - automatic search and replace selecting 20 % of the records (list to disk)
#   over the record-order index against the sorted one, and against mawk
#   rewriting the same lines;
# - search and delete of the same records (list to disk) against mawk
#   marking the same lines.
# The changing runs are journalled; the journal's size is printed.
# Usage: run.sh BUILD_DIR [RECORDS]; BENCH_ROUNDS (5).
set -e
build=$(cd "${1:?build directory}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
records=${2:-1000000}
rounds=${BENCH_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin="$build/bin"

# Names are unique but for about 5 % repeated from the last thousand; a
# fifth of the records are in CA.
mawk -v n="$records" 'BEGIN {
    srand(14)
    split("SMITH JOHNSON WILLIAMS BROWN JONES GARCIA MILLER DAVIS RODRIGUEZ MARTINEZ HERNANDEZ LOPEZ GONZALEZ WILSON ANDERSON THOMAS TAYLOR MOORE JACKSON MARTIN", last, " ")
    split("JAMES MARY ROBERT PATRICIA JOHN JENNIFER MICHAEL LINDA DAVID ELIZABETH WILLIAM BARBARA RICHARD SUSAN JOSEPH JESSICA", first, " ")
    split("NY TX FL WA OR AZ NV IL", states, " ")
    print "NAME,CITY,STATE,AMOUNT,NOTES" > "/dev/stderr"
    for (i = 1; i <= n; i++) {
        if (i > 1000 && rand() < 0.05) name = ring[int(rand() * 1000)]
        else name = sprintf("%s %s %07d", last[int(rand() * 20) + 1], first[int(rand() * 16) + 1], int(rand() * 10000000))
        ring[i % 1000] = name
        state = rand() < 0.2 ? "CA" : states[int(rand() * 8) + 1]
        amount = sprintf("%.2f", rand() * 10000)
        printf "%s,CITY%d,%s,%s,note %d\n", name, i % 97, state, amount, i
    }
}' 2> /dev/null > "$work/records.csv"
# The second database: the same records, nine in ten of them with another number.
mawk -F, -v OFS=, 'BEGIN { srand(15) }
    rand() >= 0.1 { $1 = substr($1, 1, length($1) - 7) sprintf("%07d", int(rand() * 10000000)) } 1' \
    "$work/records.csv" > "$work/other.csv"
cat > "$work/bench.lay" <<'LAY'
pointer 4
NAME,35,35,text,0
CITY,16,0,text,0
STATE,2,2,text,0
AMOUNT,10,0,numeric,2
NOTES,40,0,text,0
LAY
"$bin/kx-mkdb" "$work/bench.lay" "$work/records.csv" --out "$work/BENCH" > /dev/null
"$bin/kx-mkdb" "$work/bench.lay" "$work/other.csv" --out "$work/OTHER" > /dev/null

keys() { printf '%s' "$1" > "$work/keys.txt"; }
search() {  # search FUNCTION [DATABASE]: kx-main --run FUNCTION headless in $work
    (cd "$work" && KESTRIX_KEYS="$work/keys.txt" KESTRIX_SCREEN="$work/screen.txt" TMPDIR="$work" \
        "$bin/kx-main" --no-sound --run "$1" "${2:-BENCH}" < /dev/null > /dev/null 2>&1) || true
}
. "$here/../lib.sh"
# alternate PREPARE_A KEYS_A CMD_A PREPARE_B CMD_B: "A B", the medians of
# $rounds rounds of A then B; PREPARE (a command text, empty for none) and
# the key script of A run untimed before each.
alternate() {
    : > "$work/times.a"
    : > "$work/times.b"
    for _round in $(seq "$rounds"); do
        if [ -n "$1" ]; then eval "$1"; fi
        keys "$2"
        eval "once $3" >> "$work/times.a"
        echo >> "$work/times.a"
        if [ -n "$4" ]; then eval "$4"; fi
        eval "once $5" >> "$work/times.b"
        echo >> "$work/times.b"
    done
    echo "$(median "$work/times.a") $(median "$work/times.b")"
}
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }

# Sort both indexes on NAME (kx-sort through kx-main).
keys '1<ENTER><ENTER>A<F10><ENTER>'
cp "$work/BENCH.IDX" "$work/record.IDX"
search sort
keys '1<ENTER><ENTER>A<F10><ENTER>'
cp "$work/OTHER.IDX" "$work/other-record.IDX"
search sort OTHER
for f in BENCH.DTA BENCH.IDX OTHER.DTA OTHER.IDX; do cp "$work/$f" "$work/saved.$f"; done
cp "$work/BENCH.DTA" "$work/original.DTA"
cp "$work/BENCH.IDX" "$work/sorted.IDX"
# A fresh copy has no journal of earlier runs.
restore() {
    for f in BENCH.DTA BENCH.IDX OTHER.DTA OTHER.IDX; do cp "$work/saved.$f" "$work/$f"; done
    rm -f "$work/BENCH.JNL" "$work/OTHER.JNL"
}
# The texts the peers get, in the order of the sorted indexes.
LC_ALL=C sort -s -t, -k1,1 "$work/records.csv" |
    mawk -F, '{ printf "%-35s|%s|%s|%s|%s\n", $1, $2, $3, $4, $5 }' > "$work/sorted.txt"
cut -c1-35 "$work/sorted.txt" > "$work/names1.txt"
LC_ALL=C sort -s -t, -k1,1 "$work/other.csv" | mawk -F, '{ printf "%-35s\n", $1 }' > "$work/names2.txt"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); median of $rounds alternated rounds"

# --- duplicates within ---
pipeline() { cut -c1-35 "$work/sorted.txt" | LC_ALL=C uniq -d > "$work/uniq.out"; }
set -- $(alternate '' '1<ENTER><ENTER><F10>DAN <WAIT>' 'search dup-within' '' pipeline)
groups=$(tail -1 "$work/BENCH.D1" | awk '{ print $(NF - 1) }')
uniq_groups=$(wc -l < "$work/uniq.out")
if [ "$groups" != "$uniq_groups" ]; then
    echo "kx-srch found $groups groups, uniq -d $uniq_groups" >&2
    exit 1
fi
echo "duplicates within, $records records, $groups groups: kx-srch ${1}s, cut|uniq -d ${2}s," \
    "ratio $(ratio "$1" "$2") (below 1: kx-srch faster)"

# --- duplicates between ---
joined() { LC_ALL=C join -t'|' "$work/names1.txt" "$work/names2.txt" > "$work/join.out"; }
between='OTHER<ENTER>1<ENTER>1<ENTER><ENTER><F10>DA'
set -- $(alternate '' "${between}N <WAIT>" 'search dup-between' '' joined)
pairs=$(tail -1 "$work/BENCH.D2" | awk '{ print $2 }')
echo "duplicates between, $records and $records records, $pairs pairs (join $(wc -l < "$work/join.out") lines):" \
    "kx-srch ${1}s, join ${2}s, ratio $(ratio "$1" "$2") (below 1: kx-srch faster)"
set -- $(alternate restore "${between}YA <WAIT>" 'search dup-between' '' joined)
deleted=$(tail -1 "$work/BENCH.D2" | awk '{ print $2 }')
echo "duplicates between with automatic deletion, $deleted deleted: kx-srch ${1}s, join ${2}s," \
    "ratio $(ratio "$1" "$2") (below 1: kx-srch faster)"
restore

# --- the duplicate searches over the record-order indexes and the sorted ones ---
# The same jobs on the same records, taking turns (medians); over record
# order they find only the duplicates that happen to stand next to each other.
dup_order() {  # dup_order record|sorted
    if [ "$1" = record ]; then
        cp "$work/record.IDX" "$work/BENCH.IDX"
        cp "$work/other-record.IDX" "$work/OTHER.IDX"
    else
        cp "$work/saved.BENCH.IDX" "$work/BENCH.IDX"
        cp "$work/saved.OTHER.IDX" "$work/OTHER.IDX"
    fi
}
r=1
while [ "$r" -le "$rounds" ]; do
    for order in record sorted; do
        dup_order $order
        keys '1<ENTER><ENTER><F10>DAN <WAIT>'
        once search dup-within >> "$work/t.within.$order"
        echo >> "$work/t.within.$order"
        keys "${between}N <WAIT>"
        once search dup-between >> "$work/t.between.$order"
        echo >> "$work/t.between.$order"
    done
    r=$((r + 1))
done
restore
for job in within between; do
    t_rec=$(median "$work/t.$job.record")
    t_srt=$(median "$work/t.$job.sorted")
    echo "duplicates $job (median of $rounds alternated rounds): record-order indexes ${t_rec}s, indexes sorted on NAME ${t_srt}s," \
        "sorted / record-order $(echo "$t_srt $t_rec" | awk '{ printf "%.2f", $1 / $2 }') (target <= 1.5)"
done

# --- search and replace over the record-order index and the sorted one ---
# The jobs take turns in BENCH_ROUNDS (5) rounds (medians), each from the
# original records without a journal; both must leave the same records.
keys 'STATE = "CA"<ENTER>5<ENTER>"changed"<ENTER><F10>AD <WAIT>'
start_over() { cp "$work/original.DTA" "$work/BENCH.DTA"; cp "$work/$1.IDX" "$work/BENCH.IDX"; rm -f "$work"/BENCH.JNL "$work"/BENCH.RPL; }
r=1
while [ "$r" -le "$rounds" ]; do
    for order in record sorted; do
        start_over $order
        once search replace >> "$work/t.rpl.$order"
        echo >> "$work/t.rpl.$order"
        cp "$work/BENCH.DTA" "$work/replaced.$order"
    done
    r=$((r + 1))
done
cmp -s "$work/replaced.record" "$work/replaced.sorted" ||
    { echo "bench: replace over the sorted index left other records" >&2; exit 1; }
t_rec=$(median "$work/t.rpl.record")
t_srt=$(median "$work/t.rpl.sorted")
echo "search and replace (median of $rounds alternated rounds): record-order index ${t_rec}s, index sorted on NAME ${t_srt}s," \
    "sorted / record-order $(echo "$t_srt $t_rec" | awk '{ printf "%.2f", $1 / $2 }') (target <= 1.5)"

# --- search and replace ---
mawk -F, '{ printf "%-35s|%s|%s|%s|%s\n", $1, $2, $3, $4, $5 }' "$work/records.csv" > "$work/records.txt"
rewrite() { mawk -F'|' -v OFS='|' '$3 == "CA" { $5 = "changed" } 1' "$work/records.txt" > "$work/mawk.out"; }
set -- $(alternate restore 'STATE = "CA"<ENTER>5<ENTER>"changed"<ENTER><F10>AD <WAIT>' 'search replace' '' rewrite)
changed=$(tail -1 "$work/BENCH.RPL" | awk '{ print $(NF - 1) }')
mawk_changed=$(awk -F'|' '$3 == "CA"' "$work/records.txt" | wc -l)
if [ "$changed" != "$mawk_changed" ]; then
    echo "kx-srch replaced $changed records, mawk $mawk_changed" >&2
    exit 1
fi
echo "search and replace, $records records, $changed replaced: kx-srch ${1}s, mawk ${2}s," \
    "ratio $(ratio "$1" "$2") (below 1: kx-srch faster)"
echo "search and replace journal: $(wc -c < "$work/BENCH.JNL") bytes"

# --- search and delete ---
mark() { mawk -F'|' -v OFS='|' '$3 == "CA" { $1 = "~" substr($1, 2) } 1' "$work/records.txt" > "$work/mawk.out"; }
set -- $(alternate restore 'STATE = "CA"<ENTER>AD <WAIT>' 'search delete' '' mark)
deleted=$(grep -c ' - Deleted' "$work/BENCH.DEL" || true)
if [ "$deleted" != "$mawk_changed" ]; then
    echo "kx-srch deleted $deleted records, mawk marked $mawk_changed" >&2
    exit 1
fi
echo "search and delete, $records records, $deleted deleted: kx-srch ${1}s, mawk ${2}s," \
    "ratio $(ratio "$1" "$2") (below 1: kx-srch faster)"
echo "search and delete journal: $(wc -c < "$work/BENCH.JNL") bytes"
if [ -n "$BENCH_KEEP" ]; then rm -rf "$BENCH_KEEP"; cp -r "$work" "$BENCH_KEEP"; fi
