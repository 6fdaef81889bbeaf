#!/usr/bin/env bash
# Unlocking files that the user's keys do not open (bench/hostile_unlock_bench.cpp): a 64 MiB file
# with 200 wrapped keys for the user's key against an honest 64 MiB file, and a file that none of
# 1,000 stored keys opens (reported per stored key). With BASELINE=<another hostile_unlock_bench>
# (built from an older commit, say) both run interleaved, round by round, so that a change in the
# machine's load falls on both.
#
# Build first, from the repository root:
#   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON
#   cmake --build build/bench --target hostile_unlock_bench
# Then: bench/hostile_unlock_compare.sh   (BENCH=path overrides where the bench is looked for,
#                                          ROUNDS=n the number of rounds, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${BENCH:-build/bench/bench/hostile_unlock_bench}
rounds=${ROUNDS:-3}
for program in "$bench" ${BASELINE:+"$BASELINE"}; do
  if [[ ! -x $program ]]; then
    echo "no $program: build it first (see the top of $0)" >&2
    exit 1
  fi
done

# "<benchmark> <milliseconds>" per benchmark: the median over its repetitions, or its one run.
real_times() {
  "$1" --benchmark_format=csv 2>/dev/null | awk -F, '
    $1 == "name" { for (i = 1; i <= NF; i++) if ($i == "real_time") c = i; next }
    { gsub(/"/, "", $1); split($1, parts, "/"); name = parts[1] }
    $1 ~ /_median$/ { median[name] = $c; next }
    $1 !~ /_(mean|stddev|cv)$/ { single[name] = $c; order[++n] = name }
    END {
      for (i = 1; i <= n; i++) {
        name = order[i]
        if (seen[name]++) continue
        printf "%s %.1f\n", name, (name in median ? median[name] : single[name])
      }
    }'
}

report() {
  local label=$1 program=$2
  real_times "$program" | while read -r name ms; do
    case $name in
      *1000StoredKeys*) printf '  %-9s %-42s %9.1f ms  (%.2f ms per stored key)\n' "$label" \
        "$name" "$ms" "$(awk -v ms="$ms" 'BEGIN { print ms / 1000 }')" ;;
      *) printf '  %-9s %-42s %9.1f ms\n' "$label" "$name" "$ms" ;;
    esac
  done
}

for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds"
  report this "$bench"
  if [[ -n ${BASELINE:-} ]]; then
    report baseline "$BASELINE"
  fi
done
