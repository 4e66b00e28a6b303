#!/usr/bin/env bash
# The Windows build under Wine: configures and builds the windows preset
# (MinGW-w64, static), checks that the exe needs no MinGW runtime DLL, runs
# the unit tests through Wine in a prefix of their own, then the black-box
# scenarios of the real exe (tests/windows/scenarios.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

WINE=/usr/lib/wine/wine64
build=build/windows

cmake --preset windows >/dev/null
cmake --build --preset windows

exe="$build/Brixom Icon Library.exe"
if x86_64-w64-mingw32-objdump -p "$exe" | grep -iE 'DLL Name: (libstdc|libgcc|libwinpthread)'; then
  echo "$exe depends on a MinGW runtime DLL: it must be linked statically" >&2
  exit 1
fi
echo "$exe: $(stat -c %s "$exe") bytes"

# The prefix of the unit tests (the test preset names the same one).
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "initialising the Wine prefix $WINEPREFIX"
  "$WINE" wineboot -i >/dev/null 2>&1
fi
status=0
ctest --preset windows || status=$?
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
[ "$status" -eq 0 ] || exit "$status"

tests/windows/scenarios.sh "$build"
