#!/usr/bin/env bash
# Installs what is missing, builds the release executable, lays out a program
# folder (program/) from sample/ with the executable beside it, and starts
# the server on http://127.0.0.1:3899 in the foreground.
# Icons added through the pane stay in program/user-icons between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release --target brixom_server

mkdir -p program
cp -R sample/. program/
cp "build/release/Brixom Icon Library" program/
echo "Serving program/ on http://127.0.0.1:3899/ (log: program/server.log; Ctrl-C stops it)"
exec "program/Brixom Icon Library"
