#!/bin/sh
# kx-exp against Miller (and Python's csv module) on the same records, timed
# in this run (best of three):
#   export of N records, six fields, to regular mail-merge and to fixed length
#     vs  mlr --icsv --ocsv cat  and  mlr --icsv --ojson cat  on those records as CSV;
#   import of N regular mail-merge lines into an empty database
#     vs  mlr --icsv --ocsv cat  and  python3 csv.reader over the same lines;
#   CSV export of the N records (UTF-8, header line) and its import into an
#     empty database  vs  mlr --icsv --ocsv cat  on that CSV file.
# The kx-exp runs are whole headless program runs, progress display and the
# pause poll once per record included. With BASE_BUILD_DIR (a build of an
# earlier revision) the import is also timed with that build's kx-exp, and
# the ratio and the size of the journal the import leaves are printed.
# Usage: run.sh BUILD_DIR [RECORDS [BASE_BUILD_DIR]]
set -e
build=$(cd "${1:?build directory}" && pwd)
records=${2:-1000000}
base=${3:+$(cd "$3" && pwd)}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v mlr >/dev/null 2>&1; then
    echo "bench: installing miller"
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y miller >/dev/null ||
        { $SUDO apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y miller >/dev/null; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bin/kx-gendb" --records "$records" --out "$work/BENCH" > /dev/null

. "$here/../lib.sh"
# best TAG CMD...: the fastest of three runs of CMD after $prepare (stdout to
# stdout.TAG; kx-exp finds names case-insensitively, so not OUT.*).
best() {
    tag=$1; shift
    fastest "$prepare" quietly "stdout.$tag" "$@"
}
quietly() {
    out=$1; shift
    "$@" > "$out" 2>/dev/null || [ $? -eq 3 ]  # kx-exp ends with 3 at its closing notice
}
kxexp() {  # kxexp KEYS: kx-exp on BENCH, headless, keys from a script
    printf '%s' "$1" > keys.txt
    KESTRIX_KEYS=keys.txt TMPDIR="$work" "$build/bin/kx-exp" --db BENCH
}
prepare='rm -f OUT.FIX'
t_fix=$(best fix kxexp '2F1-6<F10>N<ENTER>OUT<ENTER>N')
[ -s OUT.FIX ] || { echo "bench: kx-exp wrote no fixed-length file" >&2; exit 1; }
prepare='rm -f OUT.WS'
t_ws=$(best ws kxexp '2R1-6<F10><ENTER>OUT<ENTER>N')  # the last run's OUT.WS is the CSV below
[ -s OUT.WS ] || { echo "bench: kx-exp wrote no mail-merge file" >&2; exit 1; }
prepare=
lines=$(wc -l < OUT.WS)
{ echo 'NAME,COMPANY,CITY,STATE,ZIP,PHONE'; cat OUT.WS; } > records.csv
t_mcsv=$(best mcsv mlr --icsv --ocsv cat records.csv)
t_mjson=$(best mjson mlr --icsv --ojson cat records.csv)

# The same two exports over an index sorted on STATE, CITY (kx-sort), as a
# database is most of its life, against the record-order index, the jobs
# taking turns in BENCH_ROUNDS (5) rounds (medians); Miller gets the records
# in the order each export wrote them.
rounds=${BENCH_ROUNDS:-5}
sort_on_state_city rec.IDX srt.IDX
keys_of() { case $1 in fix) echo '2F1-6<F10>N<ENTER>OUT<ENTER>N' ;; ws) echo '2R1-6<F10><ENTER>OUT<ENTER>N' ;; esac; }
out_of() { case $1 in fix) echo OUT.FIX ;; ws) echo OUT.WS ;; esac; }
r=1
while [ "$r" -le "$rounds" ]; do
    for order in rec srt; do
        cp "$order.IDX" BENCH.IDX
        for job in fix ws; do
            rm -f "$(out_of $job)"
            once quietly /dev/null kxexp "$(keys_of $job)" >> "t.$job.$order"
            echo >> "t.$job.$order"
            mv "$(out_of $job)" "out.$job.$order"
        done
        [ -f "csv.$order" ] || { echo 'NAME,COMPANY,CITY,STATE,ZIP,PHONE'; cat "out.ws.$order"; } > "csv.$order"
        once into /dev/null mlr --icsv --ocsv cat "csv.$order" >> "t.mlr.$order"
        echo >> "t.mlr.$order"
    done
    r=$((r + 1))
done
cp rec.IDX BENCH.IDX
# The import below reads the record-order mail-merge export.
cp out.ws.rec OUT.WS
width=$(($(wc -c < out.fix.rec) / lines))  # the fixed-length records have no line ends
for job in fix ws; do
    split_of() { if [ $job = fix ]; then fold -w "$width" "$1"; else cat "$1"; fi; }
    split_of "out.$job.rec" | sort > lines.rec
    split_of "out.$job.srt" | sort > lines.srt
    cmp -s lines.rec lines.srt || { echo "bench: the $job export wrote other records over the sorted index" >&2; exit 1; }
done
echo "exports over the record-order index and one sorted on STATE, CITY (median of $rounds alternated rounds):"
for job in fix ws; do
    name="fixed length"; [ $job = ws ] && name="mail-merge  "
    for order in rec srt; do
        echo "$(median "t.$job.$order") $(median "t.mlr.$order")" |
            awk -v n="$name" -v o="$order" '{ printf "  kx-exp %s %s %s s   mlr-csv %s s   ratio mlr-csv / kx-exp %.2f\n", n, (o == "srt" ? "sorted index      " : "record-order index"), $1, $2, $2 / $1 }'
    done
    echo "$(median "t.$job.srt") $(median "t.$job.rec")" |
        awk -v n="$name" '{ printf "  kx-exp %s sorted / record-order index: %.2f   (target <= 1.5)\n", n, $1 / $2 }'
done

# Import: an empty database of the same six fields, the same lines.
cat > six.lay <<'LAY'
pointer 4
NAME,24,8,text,0
COMPANY,24,0,text,0
CITY,16,0,text,0
STATE,2,2,text,0
ZIP,5,0,text,0
PHONE,12,0,text,0
LAY
empty='"$build/bin/kx-mkdb" six.lay --out "$work/EMPTY" > /dev/null'
kximport() {  # kximport KEYS: kx-exp on the empty database
    printf '%s' "$1" > keys.txt
    KESTRIX_KEYS=keys.txt TMPDIR="$work" "$build/bin/kx-exp" --db EMPTY
}
count() { "$build/bin/kx-dump" EMPTY | awk '$1 == "records" { print $2; exit }'; }
prepare='rm -f EMPTY.*; '$empty
t_imp=$(best imp kximport '1ROUT.WS<ENTER>')
imported=$(count)
journal=$(if [ -f EMPTY.JNL ]; then wc -c < EMPTY.JNL; else echo 0; fi)
if [ -n "$base" ]; then
    kximport_base() {
        printf '%s' '1ROUT.WS<ENTER>' > keys.txt
        KESTRIX_KEYS=keys.txt TMPDIR="$work" "$base/bin/kx-exp" --db EMPTY
    }
    t_imp_base=$(best impbase kximport_base)
    imported_base=$(count)
fi
prepare=
t_mimp=$(best mimp mlr --icsv --ocsv cat records.csv)
t_py=$(best py python3 -c 'import csv,sys
n = 0
for row in csv.reader(open(sys.argv[1], newline="")): n += 1
print(n)' OUT.WS)

# The CSV form: export, then import of what it wrote; Miller on that file.
prepare='rm -f OUT.CSV'
t_csvexp=$(best csvexp kxexp '2C1-6<F10>N<ENTER><ENTER>OUT<ENTER>N')
[ -s OUT.CSV ] || { echo "bench: kx-exp wrote no CSV file" >&2; exit 1; }
csvlines=$(wc -l < OUT.CSV)
prepare=$empty
t_csvimp=$(best csvimp kximport '1COUT.CSV<ENTER>')
csvimported=$(count)
prepare=
t_mcsvfile=$(best mcsvfile mlr --icsv --ocsv cat OUT.CSV)

ratio() { echo "$1 $2" | awk '{ printf "%.2f", $2 / $1 }'; }
echo "records:                  $records ($lines exported, six fields)"
echo "kx-exp regular mail-merge $t_ws s"
echo "kx-exp fixed length       $t_fix s"
echo "mlr --icsv --ocsv cat     $t_mcsv s"
echo "mlr --icsv --ojson cat    $t_mjson s"
echo "ratio mlr-csv / kx-exp mail-merge:   $(ratio "$t_ws" "$t_mcsv")   (target >= 2)"
echo "ratio mlr-json / kx-exp mail-merge:  $(ratio "$t_ws" "$t_mjson")"
echo "ratio mlr-csv / kx-exp fixed length: $(ratio "$t_fix" "$t_mcsv")   (target >= 2)"
echo "ratio mlr-json / kx-exp fixed length: $(ratio "$t_fix" "$t_mjson")"
echo "kx-exp import ($imported records) $t_imp s"
echo "mlr --icsv --ocsv cat     $t_mimp s"
echo "python3 csv.reader        $t_py s"
echo "ratio mlr-csv / kx-exp import:  $(ratio "$t_imp" "$t_mimp")   (target >= 2)"
echo "ratio python-csv / kx-exp import: $(ratio "$t_imp" "$t_py")"
echo "kx-exp CSV export          $t_csvexp s ($csvlines lines with the header)"
echo "kx-exp CSV import          $t_csvimp s ($csvimported records)"
echo "mlr --icsv --ocsv cat      $t_mcsvfile s (on that CSV file)"
echo "ratio mlr-csv / kx-exp CSV export: $(ratio "$t_csvexp" "$t_mcsvfile")   (target >= 2)"
echo "ratio mlr-csv / kx-exp CSV import: $(ratio "$t_csvimp" "$t_mcsvfile")   (target >= 2)"
echo "kx-exp import journal     $journal bytes"
if [ -n "$base" ]; then
    echo "kx-exp import, base build ($imported_base records) $t_imp_base s"
    echo "ratio kx-exp import / base build import: $(ratio "$t_imp_base" "$t_imp")   (target <= 1.10)"
fi
