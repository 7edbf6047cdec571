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
