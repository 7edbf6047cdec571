#!/bin/sh
# kx-rpt printing to a disk file, the whole program run headless from a key
# script, against mawk and gawk (LC_ALL=C) printing the same bytes from the
# same records as text in the same order:
#   plain   BENCH.REP, one line a record (NAME, CITY, AMOUNT, QTY, the
#           formula AMOUNT * 2) for STATE = CA OR STATE = NY
#   groups  GROUPS.REP, every record with subtotals by CITY and STATE and
#           grand totals
# each over the generated database's record-order index and over an index
# sorted on STATE and CITY (kx-sort); and the plain report as a PDF against
# the text file. The jobs take turns in BENCH_ROUNDS (5) rounds and each
# prints the median of its rounds. Usage: run.sh BUILD_DIR [RECORDS]
set -e
build=$(cd "${1:?build directory}" && pwd)
records=${2:-1000000}
rounds=${BENCH_ROUNDS:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The benchmark's own set-up: gawk beside the system's mawk.
if ! command -v gawk > /dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y gawk > /dev/null 2>&1 || (apt-get update > /dev/null 2>&1 && apt-get install -y gawk > /dev/null 2>&1) || true
    fi
fi
. "$here/../lib.sh"

"$build/bin/kx-gendb" --records "$records" --out BENCH > /dev/null
as_text records.rec
sort_on_state_city record.IDX sorted.IDX
as_text records.srt

# prepare REPORT INDEX: REPORT.REP, INDEX as the index, the keys, no OUT.TXT
# (not timed).
prepare() {
    cp "$here/$1.REP" REPORT.REP
    cp "$2.IDX" BENCH.IDX
    rm -f OUT.TXT
    printf '%s' "$(keys_of "$1")" > keys.txt
}
# kxrpt: the prepared report printed to OUT.TXT; the run ends at the end
# message (status 3, the key script used up).
kxrpt() {
    KESTRIX_KEYS=keys.txt TMPDIR="$work" "$build/bin/kx-rpt" --db BENCH < /dev/null > /dev/null 2>&1 || [ $? -eq 3 ]
}
# The report chosen from the list, the editor, the options (and the two level
# screens) left with F10, the selection kept, not saved, to the disk file OUT.TXT.
keys_of() {
    case $1 in
    BENCH) echo '21<ENTER><F10><F10><F10><ENTER>nD<CTRL-HOME>OUT.TXT<ENTER><F10>x' ;;
    GROUPS) echo '21<ENTER><F10><F10><F10><F10><F10><ENTER>nD<CTRL-HOME>OUT.TXT<ENTER><F10>x' ;;
    esac
}
report_of() { case $1 in plain) echo BENCH ;; groups) echo GROUPS ;; esac; }
peer() {  # peer AWK PROGRAM INPUT OUT
    LC_ALL=C "$1" -F'|' -f "$here/common.awk" -f "$here/$2.awk" "$3" > "$4"
}

awks=mawk
command -v gawk > /dev/null && awks="mawk gawk"
r=1
while [ "$r" -le "$rounds" ]; do
    for job in plain groups; do
        for order in rec srt; do
            idx=record; [ $order = srt ] && idx=sorted
            prepare "$(report_of $job)" $idx
            once kxrpt >> "t.kx.$job.$order"
            mv OUT.TXT "kx.$job.$order" || { echo "bench: kx-rpt wrote no OUT.TXT ($job)" >&2; exit 1; }
            echo >> "t.kx.$job.$order"
            for a in $awks; do
                once peer "$a" $job "records.$order" "$a.$job.$order" >> "t.$a.$job.$order"
                echo >> "t.$a.$job.$order"
            done
        done
    done
    r=$((r + 1))
done
# The PDF of the plain report (the report program's print step alone).
t_pdf=$(fastest '' into /dev/null "$build/bin/kx-rpt-bench" BENCH "$here/BENCH.REP" report.pdf)
t_txt=$(fastest '' into /dev/null "$build/bin/kx-rpt-bench" BENCH "$here/BENCH.REP" report.txt)

status=0
echo "records: $records; median of $rounds alternated rounds; ratio = kx-rpt time / peer time"
for job in plain groups; do
    for order in rec srt; do
        name="record-order index"; [ $order = srt ] && name="index sorted on STATE, CITY"
        kx=$(median "t.kx.$job.$order")
        echo "== $job report, $name: $(grep -c '' "kx.$job.$order") lines, kx-rpt $kx s"
        for a in $awks; do
            if ! cmp -s "kx.$job.$order" "$a.$job.$order"; then
                echo "bench: kx-rpt and $a printed different bytes ($job, $order)" >&2
                cmp "kx.$job.$order" "$a.$job.$order" >&2 || true
                status=1
            fi
            t=$(median "t.$a.$job.$order")
            echo "$a $t" | awk -v kx="$kx" '{ printf "   %-5s %s s   ratio %.2f\n", $1, $2, kx / $2 }'
        done
    done
    echo "$(median "t.kx.$job.srt") $(median "t.kx.$job.rec")" |
        awk -v j="$job" '{ printf "   %s report: sorted index / record-order index %.2f   (target <= 1.5)\n", j, $1 / $2 }'
done
echo "kx-rpt PDF: ${t_pdf} s, $(wc -c < report.pdf) bytes (text: ${t_txt} s, $(wc -c < report.txt) bytes)"
if command -v pdfinfo > /dev/null; then
    echo "PDF pages: $(pdfinfo report.pdf | awk '/^Pages:/ { print $2 }')"
fi
echo "$t_txt $t_pdf" | awk '{ printf "ratio:     %.2f (PDF time / text time)\n", $2 / $1 }'
exit $status
