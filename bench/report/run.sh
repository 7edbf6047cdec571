#!/bin/sh
# A one-line report (NAME and CITY, AMOUNT with 2 decimals and QTY, a formula
# field AMOUNT * 2, the selection STATE = CA OR STATE = NY) printed to a disk
# file over a generated database, against mawk and gawk printing the same
# fixed-width lines from the same records as text, all timed in this run
# (best of three); and the same report as a PDF (report.pdf) against the text
# file. Usage: run.sh BUILD_DIR [RECORDS]
set -e
build=${1:?build directory}
records=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The benchmark's own set-up: gawk beside the system's mawk.
if ! command -v gawk > /dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y gawk > /dev/null 2>&1 || (apt-get update > /dev/null 2>&1 && apt-get install -y gawk > /dev/null 2>&1) || true
    fi
fi

"$build/bin/kx-gendb" --records "$records" --out "$work/BENCH" > /dev/null
# number|NAME|COMPANY|CITY|STATE|ZIP|PHONE|BIRTHDATE|AMOUNT|QTY|NOTES
"$build/bin/kx-dump" "$work/BENCH" |
    awk '/^record [0-9]+ \|/ { sub(/^record /, ""); sub(/ \|/, "|"); sub(/\|$/, ""); print }' > "$work/records.txt"

# The report's line: the name with its "~" parts swapped, 24 wide; the city;
# the numbers right-aligned without a 0 before the point; 80 columns, CR LF.
cat > "$work/report.awk" <<'AWK'
function num(v, d,   s) {
    s = sprintf("%." d "f", v)
    sub(/^0\./, ".", s); sub(/^-0\./, "-.", s)
    if (s == "-.00") s = ".00"
    return s
}
function swapped(t,   i, a, b) {
    i = index(t, "~")
    if (i == 0) return t
    a = substr(t, i + 1); sub(/ +$/, "", a)
    b = a " " substr(t, 1, i - 1)
    return sprintf("%-" length(t) "s", b)
}
$5 == "CA" || $5 == "NY" {
    printf "%-80s\r\n", sprintf("%-24s %-16s %10s %5s %12s", swapped($2), $4, num($9, 2), num($10, 0), num($9 * 2, 2))
}
AWK

. "$here/../lib.sh"
best() {  # best TAG CMD...: the fastest of three runs of CMD, output to $work/out.TAG
    tag=$1
    shift
    fastest '' into "$work/out.$tag" "$@"
}
t_rpt=$(best rpt "$build/bin/kx-rpt-bench" "$work/BENCH" "$here/BENCH.REP" "$work/report.txt")
t_pdf=$(best pdf "$build/bin/kx-rpt-bench" "$work/BENCH" "$here/BENCH.REP" "$work/report.pdf")
t_mawk=$(best mawk mawk -F'|' -f "$work/report.awk" "$work/records.txt")
if ! cmp -s "$work/report.txt" "$work/out.mawk"; then
    echo "the report and mawk printed different lines" >&2
    diff "$work/report.txt" "$work/out.mawk" | head -5 >&2
    exit 1
fi
echo "records:   $records ($(wc -l < "$work/report.txt") printed)"
echo "kx-rpt:    ${t_rpt} s"
echo "mawk:      ${t_mawk} s"
echo "$t_rpt $t_mawk" | awk '{ printf "ratio:     %.2f (mawk time / kx-rpt time)\n", $2 / $1 }'
echo "kx-rpt PDF: ${t_pdf} s, $(wc -c < "$work/report.pdf") bytes (text: $(wc -c < "$work/report.txt") bytes)"
if command -v pdfinfo > /dev/null; then
    echo "PDF pages: $(pdfinfo "$work/report.pdf" | awk '/^Pages:/ { print $2 }')"
fi
echo "$t_rpt $t_pdf" | awk '{ printf "ratio:     %.2f (PDF time / text time)\n", $2 / $1 }'
if command -v gawk > /dev/null; then
    t_gawk=$(best gawk gawk -F'|' -f "$work/report.awk" "$work/records.txt")
    cmp -s "$work/report.txt" "$work/out.gawk" || { echo "the report and gawk printed different lines" >&2; exit 1; }
    echo "gawk:      ${t_gawk} s"
    echo "$t_rpt $t_gawk" | awk '{ printf "ratio:     %.2f (gawk time / kx-rpt time)\n", $2 / $1 }'
else
    echo "gawk:      not installed"
fi
