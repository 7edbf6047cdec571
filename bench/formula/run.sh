#!/bin/sh
# Record selection over a generated database through kx-query, against awk
# applying the same test to the same records in a delimited text file, both
# timed in this run (best of three). Usage: run.sh BUILD_DIR [RECORDS]
set -e
build=${1:?build directory}
# The baseline is mawk when it is there (the figure the targets name), or
# whatever awk is; AWK=... picks another.
AWK=${AWK:-$(command -v mawk || command -v awk)}
records=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
formula='STATE IS CA OR NY AND AMOUNT GT 100'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/kx-gendb" --records "$records" --out "$work/BENCH" > /dev/null
# One line per record in index order, deleted records left out:
# number|NAME|COMPANY|CITY|STATE|ZIP|PHONE|BIRTHDATE|AMOUNT|QTY|NOTES
"$build/bin/kx-dump" "$work/BENCH" |
    awk '/^record [0-9]+ \|/ { sub(/^record /, ""); sub(/ \|/, "|"); sub(/\|$/, ""); print }' > "$work/records.txt"

# The formula reads STATE = CA OR STATE = "NY ": AND binds first and, with the
# text NY on its left, joins texts (the AMOUNT test adds an empty text).
awk_test='{ if ($5 == "CA" || $5 == "NY") print $1 }'

. "$here/../lib.sh"
best() {  # best TAG CMD...: the fastest of three runs of CMD, output to $work/out.TAG
    tag=$1
    shift
    fastest '' into "$work/out.$tag" "$@"
}

t_query=$(best query "$build/bin/kx-query" "$work/BENCH" "$formula")
t_awk=$(best awk "$AWK" -F'|' "$awk_test" "$work/records.txt")

if ! cmp -s "$work/out.query" "$work/out.awk"; then
    echo "kx-query and awk selected different records" >&2
    exit 1
fi
echo "records:   $records ($(wc -l < "$work/out.query") selected)"
echo "formula:   $formula"
echo "kx-query:  ${t_query} s"
echo "awk:       ${t_awk} s ($AWK)"
echo "$t_query $t_awk" | awk '{ printf "ratio:     %.2f (awk time / kx-query time)\n", $2 / $1 }'
