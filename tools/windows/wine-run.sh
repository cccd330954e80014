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
# On a loaded machine Wine now and then gives up before the program starts: it exits at once, saying nothing.
# No program of ours gets through Wine's start in under 40 ms, so such a run is started again (twice at most);
# a program that ran and failed keeps its exit code.
for attempt in 1 2 3; do
    started=$(date +%s%N)
    /usr/lib/wine/wine64 "$@"
    status=$?
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    if [[ $status -eq 0 || $elapsed_ms -ge 40 || $attempt -eq 3 ]]; then
        exit $status
    fi
    echo "wine-run: Wine ended with $status after $elapsed_ms ms before the program started; starting it again" >&2
done
