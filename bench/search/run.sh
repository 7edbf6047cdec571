#!/bin/sh
# kx-srch on generated databases, each against a text-tool baseline timed in
# the same run (best of three; the program runs headless from kx-main with a
# key script, start-up included):
# - duplicates within a database of RECORDS records sorted on a 35-character
#   name key (list to disk, no deletion) against
#   cut -c1-35 | LC_ALL=C sort | LC_ALL=C uniq -d on the same names as text;
# - automatic search and replace selecting 20 % of the records (list to disk)
#   against mawk rewriting the same lines.
# Usage: run.sh BUILD_DIR [RECORDS]
set -e
build=$(cd "${1:?build directory}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
records=${2:-1000000}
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
cat > "$work/bench.lay" <<'LAY'
pointer 4
NAME,35,35,text,0
CITY,16,0,text,0
STATE,2,2,text,0
AMOUNT,10,0,numeric,2
NOTES,40,0,text,0
LAY
"$bin/kx-mkdb" "$work/bench.lay" "$work/records.csv" --out "$work/BENCH" > /dev/null
# The same records as text: the name in 35 columns, then the other fields.
mawk -F, '{ printf "%-35s|%s|%s|%s|%s\n", $1, $2, $3, $4, $5 }' "$work/records.csv" > "$work/records.txt"

keys() { printf '%s' "$1" > "$work/keys.txt"; }
search() {  # kx-main --run FUNCTION headless on the database in $work
    (cd "$work" && KESTRIX_KEYS="$work/keys.txt" KESTRIX_SCREEN="$work/screen.txt" TMPDIR="$work" \
        "$bin/kx-main" --no-sound --run "$1" BENCH < /dev/null > /dev/null 2>&1) || true
}
. "$here/../lib.sh"

# Sort the index on NAME (kx-sort through kx-main).
keys '1<ENTER><ENTER>A<F10><ENTER>'
cp "$work/BENCH.IDX" "$work/record.IDX"
search sort
cp "$work/BENCH.IDX" "$work/sorted.IDX"
cp "$work/BENCH.DTA" "$work/original.DTA"

# --- duplicates within ---
keys '1<ENTER><ENTER><F10>DAN <WAIT>'
t_dup=$(fastest '' search dup-within)
pipeline() { cut -c1-35 "$work/records.txt" | LC_ALL=C sort | LC_ALL=C uniq -d > "$work/uniq.out"; }
t_pipe=$(fastest '' pipeline)
groups=$(tail -1 "$work/BENCH.D1" | awk '{ print $(NF - 1) }')
uniq_groups=$(wc -l < "$work/uniq.out")
if [ "$groups" != "$uniq_groups" ]; then
    echo "kx-srch found $groups groups, uniq -d $uniq_groups" >&2
    exit 1
fi
echo "duplicates within, $records records, $groups groups: kx-srch ${t_dup}s, cut|sort|uniq -d ${t_pipe}s," \
    "ratio $(echo "$t_dup $t_pipe" | awk '{ printf "%.2f", $1 / $2 }') (below 1: kx-srch faster)"

# --- search and replace over the record-order index and the sorted one ---
# The jobs take turns in BENCH_ROUNDS (5) rounds (medians), each from the
# original records without a journal; both must leave the same records.
rounds=${BENCH_ROUNDS:-5}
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
restore() { cp "$work/original.DTA" "$work/BENCH.DTA"; cp "$work/sorted.IDX" "$work/BENCH.IDX"; }
keys 'STATE = "CA"<ENTER>5<ENTER>"changed"<ENTER><F10>AD <WAIT>'
t_rpl=$(fastest restore search replace)
rewrite() { mawk -F'|' -v OFS='|' '$3 == "CA" { $5 = "changed" } 1' "$work/records.txt" > "$work/mawk.out"; }
t_mawk=$(fastest '' rewrite)
changed=$(tail -1 "$work/BENCH.RPL" | awk '{ print $(NF - 1) }')
mawk_changed=$(awk -F'|' '$3 == "CA"' "$work/records.txt" | wc -l)
if [ "$changed" != "$mawk_changed" ]; then
    echo "kx-srch replaced $changed records, mawk $mawk_changed" >&2
    exit 1
fi
echo "search and replace, $records records, $changed replaced: kx-srch ${t_rpl}s, mawk ${t_mawk}s," \
    "ratio $(echo "$t_rpl $t_mawk" | awk '{ printf "%.2f", $1 / $2 }') (below 1: kx-srch faster)"
