#!/usr/bin/env bash
# The Windows build's tests under Wine: the unit suite on the headless back ends, then MovieTimingTest.exe's real
# window on Xvfb. One wineserver is kept running for the whole run, so each test program starts in a fraction of a
# second; the prefix's first start (about 12 s) happens here, once, outside any test's time-out.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="$here/build/windows/wine-prefix"
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k 2>/dev/null' EXIT
started=$(date +%s)
"$here/tools/windows/wine-run.sh" cmd.exe /c exit >/dev/null 2>&1
echo "wine: the prefix is ready after $(($(date +%s) - started)) s"
cd "$here"
ctest --preset windows
