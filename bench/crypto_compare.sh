#!/usr/bin/env bash
# Compares the crypto package with the openssl command-line tool on the same machine:
# AES-256-GCM throughput (openssl speed, 16 KiB blocks) against locking and unlocking 256 MiB,
# and the median time of RSA-2048 key generation (openssl genpkey) against crypto::generate_key.
#
# Build first, from the repository root:
#   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON
#   cmake --build build/bench --target crypto_bench
# Then: bench/crypto_compare.sh   (BENCH=path overrides where crypto_bench is looked for)
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${BENCH:-build/bench/bench/crypto_bench}
runs=30  # key generations on each side; BM_GenerateKey repeats as often
if [[ ! -x $bench ]]; then
  echo "no $bench: build it first (see the top of $0)" >&2
  exit 1
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Prints the median over repetitions of column $2 for benchmark $1, from Google Benchmark's CSV.
# A benchmark that sets its own repetition count keeps it.
bench_median() {
  local name=$1 column=$2 reps=$3
  "$bench" --benchmark_filter="^${name}/" --benchmark_repetitions="$reps" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="$name" -v column="$column" '
      $1 == "name" { for (i = 1; i <= NF; i++) if ($i == column) c = i; next }
      { gsub(/"/, "", $1) }
      index($1, name "/") == 1 && $1 ~ /_median$/ { print $c }'
}

# Milliseconds of wall-clock time for one run of the given command.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))" | awk '{ printf "%.3f\n", $1 / 1000 }'
}

echo "openssl speed -evp aes-256-gcm -bytes 16384 -seconds 3 ..."
openssl_gcm=$(openssl speed -mr -evp aes-256-gcm -bytes 16384 -seconds 3 2>/dev/null |
  awk -F: '/^\+F:/ { print $NF }')

echo "crypto_bench: locking and unlocking 256 MiB, 5 repetitions each ..."
encrypt_bps=$(bench_median BM_Encrypt bytes_per_second 5)
decrypt_bps=$(bench_median BM_Decrypt bytes_per_second 5)

echo "openssl genpkey, $runs runs, less the start-up time of openssl itself ..."
startup_ms=$(for ((i = 0; i < runs; i++)); do time_ms openssl version; done | median)
genpkey_ms=$(for ((i = 0; i < runs; i++)); do
  time_ms openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out /dev/null
done | median)
genpkey_ms=$(awk -v a="$genpkey_ms" -v b="$startup_ms" 'BEGIN { printf "%.3f", a - b }')

echo "crypto_bench: generate_key, $runs runs ..."
generate_ms=$(bench_median BM_GenerateKey real_time 1)

echo
awk -v gcm="$openssl_gcm" -v enc="$encrypt_bps" -v dec="$decrypt_bps" \
  -v genpkey="$genpkey_ms" -v generate="$generate_ms" -v startup="$startup_ms" 'BEGIN {
  line = "%-34s %14s %14s %10s   %s\n"
  printf line, "", "openssl", "velquist", "ratio", "target"
  printf line, "AES-256-GCM encrypt (GB/s)", sprintf("%.2f", gcm / 1e9),
         sprintf("%.2f", enc / 1e9), sprintf("%.1f %%", 100 * enc / gcm), ">= 80 %"
  printf line, "AES-256-GCM decrypt (GB/s)", sprintf("%.2f", gcm / 1e9),
         sprintf("%.2f", dec / 1e9), sprintf("%.1f %%", 100 * dec / gcm), ">= 80 %"
  printf line, "RSA-2048 key pair, median (ms)", sprintf("%.1f", genpkey),
         sprintf("%.1f", generate), sprintf("%.2f x", generate / genpkey), "<= 1.2 x"
  printf "\nopenssl: speed with 16 KiB blocks in cache; genpkey less %.1f ms of start-up " \
         "(median of openssl version).\nvelquist: 256 MiB content with one RSA-2048 " \
         "recipient, key wrapping included.\n", startup
}'
