#!/bin/sh
# Duplicates that sound alike at RECORDS records (default 1,000,000), of
# which a twentieth are planted variants (kx-gendb --planted: the same person
# again, the name spelt another way that sounds the same):
# - the planted pairs found (recall) and the pairs found that were planted
#   (precision) by kx dupes --by NAME:sound --by BIRTHDATE on the database as
#   generated; the script fails below 90 % of either;
# - its time against the plain search of the same job: kx dupes --by NAME
#   --by BIRTHDATE on the same records with every variant spelt as its base,
#   its index sorted on NAME and BIRTHDATE by kx-sort beforehand (the sort
#   timed once, apart). BENCH_ROUNDS (5) alternated rounds, medians.
# Usage: sound.sh BUILD_DIR [RECORDS]
set -e
build=$(cd "${1:?build directory}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
records=${2:-1000000}
rounds=${BENCH_ROUNDS:-5}
planted=$((records / 20))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin="$build/bin"
. "$here/../lib.sh"
cd "$work"
"$bin/kx-gendb" --records "$records" --planted "$planted" --truth truth.txt --out PLANT > /dev/null
"$bin/kx-gendb" --records "$records" --planted "$planted" --truth twin.txt --spelt-alike --out TWIN > /dev/null
cmp -s truth.txt twin.txt || { echo "bench: the twin database planted other pairs" >&2; exit 1; }
printf '%s' '1<ENTER><ENTER>A7<ENTER><ENTER>A<F10><ENTER>' > keys.txt
cp TWIN.IDX record.IDX
t_sort=$(once sh -c "KESTRIX_KEYS=keys.txt TMPDIR='$work' '$bin/kx-main' --no-sound --run sort TWIN < /dev/null > /dev/null 2>&1 || true")
cmp -s TWIN.IDX record.IDX && { echo "bench: kx-sort left the index as it was" >&2; exit 1; }

: > times.sound
: > times.plain
for _round in $(seq "$rounds"); do
    once "$bin/kx" dupes PLANT --by NAME:sound --by BIRTHDATE >> times.sound 2> /dev/null
    echo >> times.sound
    once "$bin/kx" dupes TWIN --by NAME --by BIRTHDATE >> times.plain 2> /dev/null
    echo >> times.plain
done
t_sound=$(median times.sound)
t_plain=$(median times.plain)
score=$(awk -f "$here/planted.awk" truth.txt PLANT.D1)
plain_score=$(awk -f "$here/planted.awk" truth.txt TWIN.D1)
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); median of $rounds alternated rounds"
echo "records: $records, planted pairs: $planted"
echo "by sound (NAME:sound, BIRTHDATE), index as generated: $score"
echo "plain (NAME, BIRTHDATE), variants spelt alike, sorted index: $plain_score"
echo "kx dupes by sound        ${t_sound}s"
echo "kx dupes plain, sorted   ${t_plain}s   (kx-sort on NAME, BIRTHDATE beforehand: ${t_sort}s)"
echo "ratio sound / plain: $(echo "$t_sound $t_plain" | awk '{ printf "%.2f", $1 / $2 }')   (target <= 1.50)"
echo "ratio sound / (sort + plain): $(echo "$t_sound $t_plain $t_sort" | awk '{ printf "%.2f", $1 / ($2 + $3) }')"
echo "$score" | awk '{ if ($8 < 0.9 || $10 < 0.9) { print "bench: recall or precision below 90 %" > "/dev/stderr"; exit 1 } }'
