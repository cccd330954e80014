#!/usr/bin/env bash
# Starts MovieTimingTest in the folder "run/" (where it finds op.ogv and writes Log.txt).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$root/run"
cd "$root/run"
echo "MovieTimingTest: running in $root/run (Ctrl+C to stop)"
"$root/build/default/app/MovieTimingTest"
status=$?
echo "exit code $status; log: $root/run/Log.txt (iconv -f CP932 -t UTF-8 Log.txt)"
exit $status
