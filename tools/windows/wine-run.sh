#!/usr/bin/env bash
# Runs a program of the Windows build under Wine (64-bit): the build's own Wine prefix, no Wine debug output, the
# program's exit code passed on. `make test` keeps one wineserver running for the whole run (wine-tests.sh), so
# each start is quick; alone, this starts one as Wine does.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]
here="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/build/windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer on the prefix's first start: the programs are native.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX"
exec /usr/lib/wine/wine64 "$@"
