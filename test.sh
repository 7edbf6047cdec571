#!/bin/sh
# Set-up (packages, configure, build), then the whole test suite: a normal
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build, both with
# warnings as errors.
set -eu
ROOT=$(cd "$(dirname "$0")" && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
"$ROOT/scripts/setup.sh" "$ROOT/build" -DKX_WERROR=ON
(cd "$ROOT/build" && ctest --output-on-failure -j "$JOBS")
"$ROOT/scripts/setup.sh" "$ROOT/build-asan" -DKX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKX_WERROR=ON
(cd "$ROOT/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$JOBS")
echo "test.sh: all tests passed (normal and sanitizer builds)"
