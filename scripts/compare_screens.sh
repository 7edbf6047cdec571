#!/usr/bin/env bash
# Compares the screens of the tests' program runs between two builds: the
# programs in BEFORE_BIN (a build from before a change) and those of BUILD
# (default build/). The test binaries are BUILD's; each runs twice, once
# against each set of programs, keeping every run's last screen and its
# trace: the screen at every key the run took, with the colours and the
# cursor, and the tones between (programs that write KESTRIX_TRACE).
# Prints the screens that differ; exit status 1 when any does. Runs that kill
# a program at a moment (the Kill tests) differ by timing.
#   scripts/compare_screens.sh BEFORE_BIN [BUILD] [TEST_BINARY...]
set -u
before=${1:?usage: compare_screens.sh BEFORE_BIN [BUILD] [TEST_BINARY...]}
build=${2:-build}
shift $(( $# >= 2 ? 2 : 1 ))
bins=("$@")
if [ ${#bins[@]} -eq 0 ]; then
    bins=(test_components_programs test_editor test_exchange test_report test_report_print test_search test_sort test_foundation)
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in before after; do
    mkdir -p "$out/$side"
    for b in "${bins[@]}"; do
        [ -x "$build/bin/$b" ] || continue
        mkdir -p "$out/$side/$b"
        if [ "$side" = before ]; then
            KXTEST_BIN_DIR=$(realpath "$before") KXTEST_SCREEN_LOG="$out/$side/$b" "$build/bin/$b" >/dev/null 2>&1
        else
            KXTEST_SCREEN_LOG="$out/$side/$b" "$build/bin/$b" >/dev/null 2>&1
        fi
    done
done
# What differs run by run or build by build is not the screens': temporary
# directories (and names of them typed), the clock's minute, the source line
# an error names.
for f in $(find "$out" -name '*.txt'); do
    sed -i -E -e 's#/tmp/[A-Za-z0-9_./-]*#<tmp>#g' -e 's#kxtest-[a-z]*-[A-Za-z0-9]{1,6}#kxtest-<tmp>#g' \
        -e 's#([0-9]{2}-[0-9]{2}-[0-9]{4} )[0-9]{2}:[0-9]{2}#\1<time>#g' \
        -e 's#(Error +[0-9]+ in +)[0-9]+#\1<line>#g' "$f"
done
count=$(find "$out/after" -name '*.txt' | wc -l)
if diff -r "$out/before" "$out/after"; then
    echo "screens compared: $count, all the same"
    exit 0
fi
echo "screens compared: $count, some differ"
exit 1
