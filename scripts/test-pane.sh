#!/usr/bin/env bash
# Runs the sample task pane's tests: the manifest and sample-file checks, and
# the pane in headless Chromium against the real server.
#
#   BRIXOM_EXE="build/debug/Brixom Icon Library" scripts/test-pane.sh [test files...]
#
# BRIXOM_EXE      the server executable (relative to the repository or absolute)
# BRIXOM_SCREENSHOTS  where the screenshots go (default build/pane-screenshots)
# CHROMIUM        the browser (default /usr/bin/chromium)
#
# Needs node, npm, python3, xmllint and Chromium. As root on Debian, missing
# chromium and xmllint are installed with apt-get; the npm dependencies are
# installed with `npm ci` when node_modules does not match the lock file.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pane="$root/tests/pane"

if [[ -z "${BRIXOM_EXE:-}" ]]; then
  echo "test-pane.sh: set BRIXOM_EXE to the server executable, e.g. BRIXOM_EXE=\"build/debug/Brixom Icon Library\"" >&2
  exit 2
fi
exe="$BRIXOM_EXE"
[[ "$exe" = /* ]] || exe="$root/$exe"
if [[ ! -x "$exe" ]]; then
  echo "test-pane.sh: no executable at $exe (build it with: cmake --preset debug && cmake --build --preset debug --target brixom_server)" >&2
  exit 2
fi
export BRIXOM_EXE="$exe"

missing=()
[[ -x "${CHROMIUM:-/usr/bin/chromium}" ]] || missing+=(chromium)
command -v xmllint >/dev/null || missing+=(libxml2-utils)
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "test-pane.sh: installing ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "test-pane.sh: missing ${missing[*]}; install them first" >&2
    exit 2
  fi
fi

cd "$pane"
# npm ci again when the lock file is newer than the installed tree.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

if (($#)); then
  files=("$@")
else
  files=(manifest.test.mjs sample.test.mjs pane.test.mjs large.test.mjs)
fi
exec node --test --test-concurrency=1 "${files[@]}"
