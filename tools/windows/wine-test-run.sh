#!/usr/bin/env bash
# Runs one program of the Windows build's test suite under Wine (the build's CMAKE_CROSSCOMPILING_EMULATOR), with
# two guards against Wine itself on a loaded machine, each reported on standard error when it acts:
# - Wine now and then gives up before the program starts: it exits at once, saying nothing. No program of ours
#   gets through Wine's start in under 40 ms, so such a run is started again (twice at most).
# - A test program whose tests have all passed has been seen, once, not to end under Wine (its process stayed
#   after "[  PASSED  ]"). Twenty seconds after that line it is ended, and the run keeps its verdict.
# Usage: wine-test-run.sh PROGRAM.exe [ARGUMENTS...]
here="$(cd "$(dirname "$0")" && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
    : >"$log"
    started=$(date +%s%N)
    "$here/wine-run.sh" "$@" >"$log" 2>&1 &
    pid=$!
    passed_at=""
    hung=0
    while kill -0 "$pid" 2>/dev/null; do
        if [[ -z "$passed_at" ]] && grep -q '^\[  PASSED  \]' "$log"; then passed_at=$SECONDS; fi
        if [[ -n "$passed_at" ]] && ((SECONDS - passed_at >= 20)); then
            kill -9 "$pid" 2>/dev/null
            hung=1
            break
        fi
        sleep 0.05
    done
    wait "$pid"
    status=$?
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    cat "$log"
    if ((hung)); then
        echo "wine-test-run: the program did not end 20 s after its tests passed; ended it" >&2
        grep -q '^\[  FAILED  \]' "$log" && exit 1
        exit 0
    fi
    if [[ $status -eq 0 || $elapsed_ms -ge 40 || -s "$log" || $attempt -eq 3 ]]; then exit $status; fi
    echo "wine-test-run: Wine ended with $status after $elapsed_ms ms before the program started; starting it again" >&2
done
