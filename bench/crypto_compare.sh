#!/usr/bin/env bash
# Compares the crypto package with the openssl command-line tool on the same machine:
# AES-256-GCM throughput (openssl speed, 16 KiB blocks) against locking and unlocking 256 MiB,
# and the median time of RSA-2048 key generation (openssl genpkey) against crypto::generate_key.
#
# Build first, from the repository root:
#   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON
#   cmake --build build/bench --target crypto_bench
# Then: bench/crypto_compare.sh   (BENCH=path overrides where crypto_bench is looked for,
#                                  ROUNDS=n the number of interleaved rounds, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${BENCH:-build/bench/bench/crypto_bench}
runs=30    # key generations on each side in a round; BM_GenerateKey repeats as often
rounds=${ROUNDS:-3}
if [[ ! -x $bench ]]; then
  echo "no $bench: build it first (see the top of $0)" >&2
  exit 1
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Prints the median over repetitions of column $2 for benchmark $1, from Google Benchmark's CSV
# (the one run's value when there is one repetition). A benchmark that sets its own repetition
# count keeps it.
bench_median() {
  local name=$1 column=$2 reps=$3
  "$bench" --benchmark_filter="^${name}/" --benchmark_repetitions="$reps" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="$name" -v column="$column" '
      $1 == "name" { for (i = 1; i <= NF; i++) if ($i == column) c = i; next }
      { gsub(/"/, "", $1) }
      index($1, name "/") != 1 { next }
      $1 ~ /_median$/ { median = $c }
      $1 !~ /_(mean|median|stddev|cv)$/ { single = $c }
      END { print (median != "" ? median : single) }'
}

# Milliseconds of wall-clock time for one run of the given command.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))" | awk '{ printf "%.3f\n", $1 / 1000 }'
}

# The compared commands run interleaved, round by round, so that a change in the machine's load
# falls on both sides; each ratio is taken within a round and reported as min / median / max.
rows=()
for ((round = 0; round < rounds; round++)); do
  echo "round $((round + 1)) of $rounds: openssl speed, crypto_bench locking and unlocking 256 MiB," \
    "$runs key pairs on each side ..."
  openssl_gcm=$(openssl speed -mr -evp aes-256-gcm -bytes 16384 -seconds 1 2>/dev/null |
    awk -F: '/^\+F:/ { print $NF }')
  encrypt_bps=$(bench_median BM_Encrypt bytes_per_second 1)
  decrypt_bps=$(bench_median BM_Decrypt bytes_per_second 1)
  startup_ms=$(for ((i = 0; i < runs; i++)); do time_ms openssl version; done | median)
  genpkey_ms=$(for ((i = 0; i < runs; i++)); do
    time_ms openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out /dev/null
  done | median)
  generate_ms=$(bench_median BM_GenerateKey real_time 1)
  rows+=("$openssl_gcm $encrypt_bps $decrypt_bps $(awk -v a="$genpkey_ms" -v b="$startup_ms" \
    'BEGIN { printf "%.3f", a - b }') $generate_ms $startup_ms")
done

echo
printf '%s\n' "${rows[@]}" | awk '
  function sort_values(list, n,    i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
  }
  function spread(list, n, format,    m) {
    sort_values(list, n)
    m = (n % 2) ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    return sprintf(format " / " format " / " format, list[1], m, list[n])
  }
  {
    n++
    gcm[n] = $1 / 1e9; enc[n] = $2 / 1e9; dec[n] = $3 / 1e9; genpkey[n] = $4; generate[n] = $5
    enc_ratio[n] = 100 * $2 / $1; dec_ratio[n] = 100 * $3 / $1; key_ratio[n] = $5 / $4
    startup[n] = $6
  }
  END {
    line = "%-34s %-26s %s\n"
    printf "min / median / max over %d interleaved rounds\n", n
    printf line, "openssl AES-256-GCM (GB/s)", spread(gcm, n, "%.2f"), ""
    printf line, "velquist locking (GB/s)", spread(enc, n, "%.2f"), ""
    printf line, "velquist unlocking (GB/s)", spread(dec, n, "%.2f"), ""
    printf line, "locking / openssl", spread(enc_ratio, n, "%.1f %%"), ">= 80 %"
    printf line, "unlocking / openssl", spread(dec_ratio, n, "%.1f %%"), ">= 80 %"
    printf line, "openssl genpkey 2048 (ms)", spread(genpkey, n, "%.1f"), ""
    printf line, "generate_key (ms)", spread(generate, n, "%.1f"), ""
    printf line, "generate_key / genpkey", spread(key_ratio, n, "%.2f x"), "<= 1.2 x"
    printf "\nopenssl: speed with 16 KiB blocks in cache; genpkey less its start-up " \
           "(median of openssl version, %s ms).\nvelquist: 256 MiB content with one RSA-2048 " \
           "recipient, key wrapping included. Key pairs: median of each side'"'"'s runs in a round.\n",
           spread(startup, n, "%.1f")
  }'
