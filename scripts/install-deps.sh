#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build and test tools is
# missing. Usage: install-deps.sh [build|test|bench]...  (default: build)
set -euo pipefail

want=(g++ cmake ninja-build libboost1.81-dev libgtest-dev libgmock-dev python3)
for set in "${@:-build}"; do
  case "$set" in
    build) ;;
    test) want+=(clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine64 xvfb libxml2-utils
                 chromium nodejs npm unicode-data) ;;
    bench) want+=(libbenchmark-dev wrk nginx-light valgrind) ;;
    *) echo "install-deps.sh: unknown set '$set'" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  # Node.js may come with the machine from elsewhere, npm included.
  case "$pkg" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
