#!/usr/bin/env bash
# Makes the distributable ZIP of the Windows build: "Brixom Icon Library.exe"
# beside the contents of sample/ (manifest, task pane, shipped library) and an
# Uninstall.cmd that runs the program with the uninstall switch.
#
#   scripts/package-windows.sh [build folder] [zip]
#   (defaults: build/windows, build/windows/Brixom Icon Library.zip)
#
# Builds the windows preset first when the exe is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/windows}
zip=${2:-$build/Brixom Icon Library.zip}
exe="$build/Brixom Icon Library.exe"
if [ ! -f "$exe" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target brixom_server
fi
[ -f sample/manifest.xml ] || echo "warning: sample/ holds no manifest.xml; the program will refuse to install" >&2

python3 - "$exe" sample "$zip" <<'PY'
import os, sys, zipfile

exe, sample, out = sys.argv[1:]
# Files the program writes itself do not ship.
skip_dirs = {"user-icons"}
skip_files = {"server.log", "Uninstall.cmd", os.path.basename(exe)}

uninstall = (
    "@echo off\r\n"
    "rem Removes Brixom Icon Library from PowerPoint for this user.\r\n"
    "start \"\" \"%~dp0Brixom Icon Library.exe\" uninstall\r\n"
)

os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
tmp = out + ".part"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.write(exe, "Brixom Icon Library.exe")
    z.writestr("Uninstall.cmd", uninstall)
    for root, dirs, files in os.walk(sample):
        dirs[:] = sorted(d for d in dirs if not (root == sample and d in skip_dirs))
        for name in sorted(files):
            if root == sample and name in skip_files:
                continue
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, sample).replace(os.sep, "/"))
os.replace(tmp, out)
with zipfile.ZipFile(out) as z:
    print(f"{out}: {len(z.namelist())} files, {os.path.getsize(out)} bytes")
PY
