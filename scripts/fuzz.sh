#!/bin/sh
# Runs every fuzz target for SECONDS. Builds the targets with clang in
# build-fuzz (-DKX_FUZZ=ON), runs them side by side, then merges the inputs
# that reached new code into fuzz/corpus/NAME, where the ordinary test runs
# replay them from then on (commit them). Crashes, hangs and memory blow-ups
# are kept in build-fuzz/findings/NAME/; the script then exits with status 1.
#
# Usage: scripts/fuzz.sh SECONDS [NAME...]
#   FUZZ_BUILD=DIR   build directory (default build-fuzz)
#   FUZZ_JOBS=N      targets run at once (default 4)
#   FUZZ_FLAGS=...   more libFuzzer flags for every target
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:?usage: scripts/fuzz.sh SECONDS [NAME...]}
shift
BUILD=${FUZZ_BUILD:-"$ROOT/build-fuzz"}
JOBS=${FUZZ_JOBS:-4}

command -v clang++ >/dev/null 2>&1 || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

LIST="$BUILD/fuzz-targets.txt"
[ -s "$LIST" ] || { echo "fuzz.sh: no fuzz targets in $LIST" >&2; exit 2; }
if [ $# -gt 0 ]; then
    for want in "$@"; do
        grep -q "^$want " "$LIST" || { echo "fuzz.sh: no target '$want'" >&2; exit 2; }
    done
fi

# One target: the run into a work directory, then the merge into the corpus.
run_one() {
    name=$1 bin=$2 corpus=$3 dict=$4
    work="$BUILD/work/$name" findings="$BUILD/findings/$name" log="$BUILD/logs/$name.log"
    mkdir -p "$work" "$findings" "$BUILD/logs"
    dictflag=""
    [ "$dict" != "-" ] && dictflag="-dict=$dict"
    # shellcheck disable=SC2086
    "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" $dictflag ${FUZZ_FLAGS:-} "$work" "$corpus" >"$log" 2>&1 || true
    before=$(find "$corpus" -type f | wc -l)
    "$bin" -merge=1 "$corpus" "$work" >>"$log" 2>&1 || true
    after=$(find "$corpus" -type f | wc -l)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | head -n 1)
    found=$(find "$findings" -type f | wc -l)
    echo "$name: ${runs:-?} executions in $SECONDS_EACH s, corpus $before -> $after, findings $found" \
        >"$BUILD/logs/$name.summary"
}

rm -f "$BUILD"/logs/*.summary 2>/dev/null || true
n=0
while read -r name bin corpus dict; do
    if [ $# -gt 0 ]; then
        case " $* " in *" $name "*) ;; *) continue ;; esac
    fi
    run_one "$name" "$bin" "$corpus" "$dict" &
    n=$((n + 1))
    if [ "$n" -ge "$JOBS" ]; then
        wait
        n=0
    fi
done <"$LIST"
wait

status=0
for s in "$BUILD"/logs/*.summary; do
    cat "$s"
    case $(cat "$s") in *"findings 0") ;; *) status=1 ;; esac
done
[ "$status" -eq 0 ] || echo "fuzz.sh: findings are in $BUILD/findings/ (logs in $BUILD/logs/)"
exit "$status"
