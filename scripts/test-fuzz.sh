#!/usr/bin/env bash
# Short fuzz runs for CI: every target for a fixed budget, two at a time,
# after the large inputs of each. Fails on any crash, failed check, time-out
# or leak. With 11 targets and 40 s each the runs take about 4 minutes on two
# cores, plus the build.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/fuzz.sh "${BRIXOM_FUZZ_SECONDS:-40}"
