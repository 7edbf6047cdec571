#!/bin/sh
# kx against the menus' run of the same job on the same records, and Miller
# (a public CSV tool) on the CSV written, timed in this run (best of three):
#   CSV export of N records:  kx export --format csv  vs  kx-exp's Export menu
#     (a headless key script)  and  mlr --icsv --ocsv cat  on that CSV;
#   duplicates within on STATE and ZIP, listed to disk:  kx dupes  vs  the
#     Duplicates dialogue of kx-srch (kx-main --run dup-within).
# Both paths must write the same bytes; the script stops when they differ.
# Usage: run.sh BUILD_DIR [RECORDS]
set -e
build=${1:?build directory}
records=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
command -v mlr >/dev/null 2>&1 || { echo "bench: needs miller (apt-get install miller)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bin/kx-gendb" --records "$records" --out "$work/BENCH" > /dev/null
. "$here/../lib.sh"
quietly() { "$@" > /dev/null 2>&1 || [ $? -eq 3 ]; }  # the menus end with 3 at their closing notice
headless() {  # headless KEYS PROGRAM ARGS...
    printf '%s' "$1" > keys.txt
    shift
    KESTRIX_KEYS=keys.txt TMPDIR="$work" "$@"
}

t_menu=$(fastest 'rm -f OUT.CSV' quietly headless '2C-<ENTER><F10>N<ENTER><ENTER>OUT<ENTER>N' "$build/bin/kx-exp" --db BENCH)
t_kx=$(fastest 'rm -f kx.csv' quietly "$build/bin/kx" export BENCH --format csv -o kx.csv)
cmp -s OUT.CSV kx.csv || { echo "bench: kx and the menus wrote different CSV files" >&2; exit 1; }
t_mlr=$(fastest '' quietly mlr --icsv --ocsv cat OUT.CSV)

t_mdup=$(fastest 'rm -f BENCH.D1' quietly headless '4<ENTER><ENTER>5<ENTER><ENTER><F10>DAN <WAIT>' \
    "$build/bin/kx-main" --no-sound --run dup-within BENCH)
mv BENCH.D1 menu.D1
t_kdup=$(fastest 'rm -f BENCH.D1' quietly "$build/bin/kx" dupes BENCH --by STATE --by ZIP)
cmp -s menu.D1 BENCH.D1 || { echo "bench: kx and the menus wrote different duplicate lists" >&2; exit 1; }

ratio() { echo "$1 $2" | awk '{ printf "%.2f", $2 / $1 }'; }
echo "records:                 $records"
echo "kx-exp CSV export        $t_menu s"
echo "kx export --format csv   $t_kx s"
echo "mlr --icsv --ocsv cat    $t_mlr s (on that CSV)"
echo "ratio kx / menus, CSV export: $(ratio "$t_menu" "$t_kx")   (target <= 1.10)"
echo "ratio mlr / kx, CSV:          $(ratio "$t_kx" "$t_mlr")"
echo "kx-srch duplicates       $t_mdup s"
echo "kx dupes                 $t_kdup s"
echo "ratio kx / menus, duplicates: $(ratio "$t_mdup" "$t_kdup")   (target <= 1.10)"
