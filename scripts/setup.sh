#!/bin/sh
# Installs the missing build packages (through apt when it can), configures
# and builds. Usage: scripts/setup.sh [BUILD_DIR [extra cmake args...]]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$ROOT/build"}
[ $# -gt 0 ] && shift

need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v make >/dev/null 2>&1 || need="$need make"
command -v pkg-config >/dev/null 2>&1 || need="$need pkg-config"
[ -f /usr/include/nlohmann/json.hpp ] || need="$need nlohmann-json3-dev"
pkg-config --exists ncursesw 2>/dev/null || need="$need libncurses-dev"
[ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -f /usr/lib/cmake/GTest/GTestConfig.cmake ] \
    || ls /usr/lib/*/cmake/GTest/GTestConfig.cmake >/dev/null 2>&1 || need="$need libgtest-dev"
# kx-rpt writes PDF reports through cairo, in a font found through fontconfig.
pkg-config --exists cairo-pdf cairo-ft fontconfig 2>/dev/null || need="$need libcairo2-dev libfontconfig-dev"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need="$need fonts-dejavu-core"
command -v fc-match >/dev/null 2>&1 || need="$need fontconfig"
# Test-only outside clients: Gnumeric's ssconvert reads the DIF files kx-exp
# writes; poppler's pdftotext and qpdf read the PDF reports.
command -v ssconvert >/dev/null 2>&1 || need="$need gnumeric"
command -v pdftotext >/dev/null 2>&1 || need="$need poppler-utils"
command -v qpdf >/dev/null 2>&1 || need="$need qpdf"
# kx writes its SQLite form through the SQLite library.
pkg-config --exists sqlite3 2>/dev/null || need="$need libsqlite3-dev"
# kx parses its command line through CLI11; its tests read the man page and
# run bash's completion ...
[ -f /usr/include/CLI/CLI.hpp ] || need="$need libcli11-dev"
command -v man >/dev/null 2>&1 || need="$need man-db"
[ -f /usr/share/bash-completion/bash_completion ] || need="$need bash-completion"
# ... and zsh's and fish's completion of one command.
command -v zsh >/dev/null 2>&1 || need="$need zsh"
command -v fish >/dev/null 2>&1 || need="$need fish"

if [ -n "$need" ]; then
    echo "setup: installing$need"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
            echo "setup: please install:$need (no root rights here)" >&2; exit 1; fi
    fi
    if command -v apt-get >/dev/null 2>&1; then
        export DEBIAN_FRONTEND=noninteractive
        # shellcheck disable=SC2086
        $SUDO apt-get install -y $need || { $SUDO apt-get update && $SUDO apt-get install -y $need; }
    else
        echo "setup: no apt-get here; please install:$need" >&2
        exit 1
    fi
fi

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S "$ROOT" -B "$BUILD" "$@"
cmake --build "$BUILD" -j "$JOBS"
