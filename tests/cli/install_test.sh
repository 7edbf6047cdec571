#!/bin/sh
# Installs the build under a scratch prefix and checks what went there.
set -eu
BUILD=$1
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
fail=0
for f in bin/kx bin/kx-main bin/kx-exp bin/kx-srch bin/kx-rpt bin/kx-sort bin/kx-query bin/kx-mkdb \
         share/man/man1/kx.1 share/bash-completion/completions/kx share/zsh/site-functions/_kx \
         share/fish/vendor_completions.d/kx.fish; do
    [ -e "$PREFIX/$f" ] || { echo "missing: $f"; fail=1; }
done
MANWIDTH=80 man -l "$PREFIX/share/man/man1/kx.1" | grep -q "kx import DB" || { echo "man -l: no kx import"; fail=1; }
got=$(bash -c ". /usr/share/bash-completion/bash_completion; . '$PREFIX/share/bash-completion/completions/kx';
    COMP_WORDS=(kx clone --wh); COMP_CWORD=2; _kx; echo \"\${COMPREPLY[*]}\"")
[ "$got" = "--where" ] || { echo "bash completion: '$got'"; fail=1; }
"$PREFIX/bin/kx" --version | grep -q "^kx " || { echo "installed kx does not run"; fail=1; }
if [ $fail -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $fail
