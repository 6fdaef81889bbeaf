#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a while, starting from the seeds that the build lays out in
# fuzz/corpus/<name> of its folder (see fuzz/CMakeLists.txt); any finding fails.
set -euo pipefail
build=$(realpath "$1")
seconds=$2
shopt -s nullglob
for fuzzer in "$build"/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  mkdir "$work/corpus"
  seeds=$build/fuzz/corpus/${name%_fuzz}
  [[ -d $seeds ]] && cp -r "$seeds"/. "$work/corpus"/
  echo "-- $name (${seconds}s)"
  rc=0
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -rss_limit_mb=4096 corpus >log 2>&1) || rc=$?
  if ((rc != 0)); then
    tail -n 60 "$work/log"
    echo "$name found a fault (exit $rc)"
    exit 1
  fi
  grep -E '^(#[0-9]+\s+DONE|Done [0-9]+ runs)' "$work/log" | tail -n 1
  rm -rf "$work"
done
