#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, ASan, UBSan) and
# runs each for SECONDS, two at a time ($BRIXOM_FUZZ_JOBS at a time if set). Usage:
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 s, every target)
# e.g. scripts/fuzz.sh 1800 for half an hour each, or scripts/fuzz.sh 120 json.
#
# Corpora grow in build/fuzz/corpus-work/<target>/; the seeds in
# fuzz/corpus/<target>/ are read, never written. Before fuzzing, each target
# runs once over inputs of about 1 MB (fuzz/large_inputs.py), each of which
# must finish within $BRIXOM_FUZZ_LARGE_TIMEOUT seconds (default 10; a
# parser quadratic in its input takes minutes there). While fuzzing, every
# input (at most 1 MB) must finish within $BRIXOM_FUZZ_TIMEOUT seconds
# (default 5). Memory is limited to 2 GB. A crash, a failed check, a time-out
# or a leak fails the script; the input that did it lands in
# build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
timeout_s=${BRIXOM_FUZZ_TIMEOUT:-5}
large_timeout_s=${BRIXOM_FUZZ_LARGE_TIMEOUT:-10}
jobs=${BRIXOM_FUZZ_JOBS:-2}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/*_fuzz.cpp; do
    name=${src#fuzz/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

rm -rf "$build/large-inputs" "$build/logs" "$build/tmp"
mkdir -p "$build/large-inputs" "$build/logs" "$build/artifacts" "$build/corpus-work" "$build/tmp"
python3 fuzz/large_inputs.py "$build/large-inputs"

dictionary() {
  case "$1" in
    json) echo fuzz/dict/json.dict ;;
    http_request) echo fuzz/dict/http.dict ;;
    url_path | local_name | static_files) echo fuzz/dict/url.dict ;;
  esac
}

# Runs one target; its output goes to build/fuzz/logs/<target>.log.
run_one() {
  local name=$1 exe="$build/fuzz/$1_fuzz" log="$build/logs/$1.log"
  local corpora=("$build/corpus-work/$name") dict
  [ -d "fuzz/corpus/$name" ] && corpora+=("fuzz/corpus/$name")
  dict=$(dictionary "$name")
  mkdir -p "${corpora[0]}" "$build/tmp/$name"
  local common=(-rss_limit_mb=2048 -max_len=1048576 -artifact_prefix="$build/artifacts/$name-")
  # The program folders of the serving targets go to a folder of their own.
  export TMPDIR="$PWD/$build/tmp/$name"
  {
    if [ -d "$build/large-inputs/$name" ]; then
      echo "== large inputs"
      "$exe" "${common[@]}" -timeout="$large_timeout_s" -runs=1 "$build/large-inputs/$name"/* || return 1
    fi
    echo "== fuzzing for ${seconds}s"
    "$exe" "${common[@]}" -timeout="$timeout_s" -max_total_time="$seconds" -print_final_stats=1 \
      ${dict:+-dict="$dict"} "${corpora[@]}"
  } >"$log" 2>&1
}

summary() {
  local name=$1 log="$build/logs/$1.log" done_line execs rate cov
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")
  rate=$(sed -nE 's/^stat::average_exec_per_sec: +([0-9]+)/\1/p' "$log" | tail -1)
  execs=$(sed -nE 's/^stat::number_of_executed_units: +([0-9]+)/\1/p' "$log" | tail -1)
  printf '%-16s %10s runs %8s exec/s   cov: %s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}"
}

failed=()
pids=()
names=()
start=$SECONDS
launch() {
  run_one "$1" &
  pids+=($!)
  names+=("$1")
}
reap() {  # waits for the oldest running target
  local pid=${pids[0]} name=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    summary "$name"
  else
    printf '%-16s FAILED, see %s\n' "$name" "$build/logs/$name.log"
    grep -E 'check failed|ERROR:|SUMMARY:|runtime error|Test unit written' "$build/logs/$name.log" | head -8 | sed 's/^/    /'
    failed+=("$name")
  fi
  rm -rf "${build:?}/tmp/$name"
}
for name in "${targets[@]}"; do
  [ -x "$build/fuzz/${name}_fuzz" ] || { echo "no fuzz target $name" >&2; exit 2; }
  if [ ${#pids[@]} -ge "$jobs" ]; then reap; fi
  launch "$name"
done
while [ ${#pids[@]} -gt 0 ]; do reap; done

echo "fuzzing took $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
