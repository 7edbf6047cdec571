# Timing shared by the benchmark scripts, which source it.

now() { date +%s.%N; }

# fastest PREPARE CMD...: the fastest of three wall times of CMD, in seconds.
# PREPARE, a command text (empty for none), runs untimed before each.
fastest() {
    _prepare=$1
    shift
    _best=
    for _run in 1 2 3; do
        if [ -n "$_prepare" ]; then eval "$_prepare"; fi
        _t0=$(now)
        "$@"
        _t1=$(now)
        _best=$(echo "$_t0 $_t1 $_best" | awk '{ d = $2 - $1; if ($3 != "" && $3 < d) d = $3; printf "%.3f", d }')
    done
    echo "$_best"
}

# into FILE CMD...: CMD with its standard output in FILE.
into() {
    _file=$1
    shift
    "$@" > "$_file"
}

# once CMD...: the wall time of one run of CMD, in seconds.
once() {
    _t0=$(now)
    "$@"
    _t1=$(now)
    echo "$_t0 $_t1" | awk '{ printf "%.3f", $2 - $1 }'
}

# median FILE: the median of the times in FILE, one a line.
median() {
    sort -n "$1" | awk '{ t[NR] = $1 } END { if (NR % 2) printf "%.3f", t[(NR + 1) / 2]; else printf "%.3f", (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# as_text FILE: the records of BENCH as text, number|NAME|COMPANY|CITY|STATE|
# ZIP|PHONE|BIRTHDATE|AMOUNT|QTY|NOTES, in the order of its index (deleted
# ones left out). Needs $build.
as_text() {
    "$build/bin/kx-dump" BENCH | awk '
        /^record [0-9]+ \|/ { n = $2; sub(/^record [0-9]+ \|/, ""); sub(/\|$/, ""); r[n] = n "|" $0 }
        /^entry / && $NF != "deleted" && ($NF in r) { print r[$NF] }' > "$1"
}

# sort_on_state_city BEFORE AFTER: BENCH.IDX kept as BEFORE, the index sorted
# on STATE, CITY by kx-sort (as a database is most of its life) and kept as
# AFTER. Needs $build and $work.
sort_on_state_city() {
    cp BENCH.IDX "$1"
    printf '%s' '4<ENTER><ENTER>A3<ENTER><ENTER>A<F10><ENTER>' > keys.txt
    KESTRIX_KEYS=keys.txt TMPDIR="$work" "$build/bin/kx-main" --no-sound --run sort BENCH < /dev/null > /dev/null 2>&1 || true
    cmp -s BENCH.IDX "$1" && { echo "bench: kx-sort left the index as it was" >&2; exit 1; }
    cp BENCH.IDX "$2"
}
