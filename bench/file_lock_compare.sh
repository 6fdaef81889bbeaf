#!/usr/bin/env bash
# Locks and unlocks whole files through the command dispatch (tests/tools/vq_invoke, one process
# per call, as the page's calls run one command each) and compares them on the same machine with
# cp of the same file and with age (X25519 recipient), for a 64 MiB and a 1 GiB file of random
# bytes in a folder on disk. Also: the peak memory of each locking and unlocking, the median time
# of init_key against openssl genpkey, and of generate_key_address.
#
# Build first, from the repository root (the bench build includes tests/tools):
#   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON
#   cmake --build build/bench -j
# Then: bench/file_lock_compare.sh
#   BUILD=folder   the build folder (default build/bench)
#   WORK=folder    where the test files go (default: under build/, which is on disk; /tmp may be
#                  in memory)
#   RUNS=n         timed runs per figure, median taken (default 3)
#   SIZES_MIB="…"  file sizes (default "64 1024")
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/bench}
invoke=$build/tests/tools/vq_invoke
use_case_bench=$build/bench/use_case_bench
runs=${RUNS:-3}
sizes_mib=${SIZES_MIB:-"64 1024"}
key_runs=20

if [[ ! -x $invoke ]]; then
  echo "no $invoke: build it first (see the top of $0)" >&2
  exit 1
fi
missing=()
command -v age >/dev/null || missing+=(age)
command -v jq >/dev/null || missing+=(jq)
[[ -x /usr/bin/time ]] || missing+=(time)
if ((${#missing[@]})); then
  sudo=$([[ $(id -u) == 0 ]] || echo sudo)
  $sudo apt-get install -y "${missing[@]}"
fi

mkdir -p "${WORK:-build}"
work=$(mktemp -d "$(realpath "${WORK:-build}")/vq-file-lock-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The key list's master key goes to a file in the work folder: without a session bus the
# protection does not reach for the user's keyring.
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
key_list=$work/keylist.json

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Milliseconds of wall-clock time for one run of the given command. A failing run spoils the
# whole comparison, so it is recorded and reported at the end of the figure.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || echo "failed: $*" >>"$work/failures"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e6 }'
}

check_runs() {
  if [[ -s $work/failures ]]; then
    sort -u "$work/failures" | cut -c1-200 >&2
    exit 1
  fi
}

# timed RUNS OUT COMMAND...: the median milliseconds of RUNS runs. Before each run the file OUT
# (if not "-") is removed and dirty pages are written back, so that every run creates its file
# on an idle disk.
timed() {
  local n=$1 out=$2
  shift 2
  for ((i = 0; i < n; i++)); do
    [[ $out == - ]] || rm -f "$out"
    sync
    time_ms "$@"
  done | median
  check_runs
}

invoke() { "$invoke" --key-list "$key_list" "$@"; }
# The JSON value of an "ok" answer.
ok_value() { sed -n 's/^ok //p'; }

echo "creating a key pair for the locking runs ..."
key_id=$(invoke init_key '{"uid":"bench","ownerName":"Bench"}' 2>/dev/null | ok_value | jq -r .)
public_key=$(invoke generate_key_address "$(jq -nc --arg id "$key_id" '{uid:"bench",keyId:$id}')" |
  ok_value | jq -r .publicKey)
age-keygen -o "$work/age-key.txt" 2>/dev/null
age_recipient=$(age-keygen -y "$work/age-key.txt")

rows=()
for mib in $sizes_mib; do
  plain=$work/plain-$mib
  echo "$mib MiB: writing random content ..."
  head -c "$((mib << 20))" /dev/urandom >"$plain"
  lock_args=$(jq -nc --arg k "$public_key" --arg t "$plain" --arg o "$plain.vqst" \
    '{publicKeyString:$k,targetPath:$t,encryptedFilePath:$o}')
  unlock_args=$(jq -nc --arg t "$plain.vqst" --arg o "$plain.out" \
    '{uid:"bench",targetPath:$t,decryptedFilePath:$o}')

  echo "$mib MiB: cp, lock, unlock, age, $runs runs each ..."
  cp_ms=$(timed "$runs" "$plain.copy" cp "$plain" "$plain.copy")
  # The least that any whole-file program does: read the file into one buffer, write it out.
  whole_ms=$(timed "$runs" "$plain.copy" \
    dd if="$plain" of="$plain.copy" bs="${mib}M" count=1 iflag=fullblock status=none)
  lock_ms=$(timed "$runs" "$plain.vqst" invoke encrypt_file "$lock_args")
  unlock_ms=$(timed "$runs" "$plain.out" invoke decrypt_file "$unlock_args")
  cmp -s "$plain" "$plain.out" || { echo "unlocked content differs" >&2; exit 1; }
  age_lock_ms=$(timed "$runs" "$plain.age" age -r "$age_recipient" -o "$plain.age" "$plain")
  age_unlock_ms=$(timed "$runs" "$plain.age.out" \
    age -d -i "$work/age-key.txt" -o "$plain.age.out" "$plain.age")

  rm -f "$plain.vqst" "$plain.out"
  lock_kib=$(/usr/bin/time -f %M "$invoke" --key-list "$key_list" encrypt_file "$lock_args" 2>&1 >/dev/null | tail -1)
  unlock_kib=$(/usr/bin/time -f %M "$invoke" --key-list "$key_list" decrypt_file "$unlock_args" 2>&1 >/dev/null | tail -1)
  rows+=("$mib $cp_ms $whole_ms $lock_ms $unlock_ms $age_lock_ms $age_unlock_ms $lock_kib $unlock_kib")
  rm -f "$plain" "$plain".*
done

echo "init_key and generate_key_address, $key_runs runs each, less the start-up of each program ..."
startup_ms=$(timed "$key_runs" - invoke is_from_microsoft_store '{}')
# A fresh key list each time, so that the save does not grow from run to run.
init_ms=$(timed "$key_runs" "$work/init.json" \
  "$invoke" --key-list "$work/init.json" init_key '{"uid":"u","ownerName":"n"}')
address_args=$(jq -nc --arg id "$key_id" '{uid:"bench",keyId:$id}')
address_ms=$(timed "$key_runs" - invoke generate_key_address "$address_args")
openssl_startup_ms=$(timed "$key_runs" - openssl version)
genpkey_ms=$(timed "$key_runs" - openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 \
  -out /dev/null)

in_process=""
if [[ -x $use_case_bench ]]; then
  echo "use_case_bench: the same two commands inside one process ..."
  in_process=$("$use_case_bench" --benchmark_format=csv 2>/dev/null |
    awk -F, '$5 == "ms" && $1 ~ /BM_InitKey/ { i = $3 }
             $5 == "ms" && $1 ~ /BM_GenerateKeyAddress/ { a = $3 }
             END { if (i != "" && a != "") printf "%.1f %.3f", i, a }')
fi

echo
printf '%s\n' "${rows[@]}" | awk '
  function ratio(a, b) { return sprintf("%.2f x", a / b) }
  BEGIN {
    line = "%-8s %-7s %9s %9s %9s %9s   %s\n"
    printf line, "size", "", "cp", "dd whole", "velquist", "age", "ratios (targets)"
  }
  {
    mib = $1; cp = $2; whole = $3; lock = $4; unlock = $5; age_lock = $6; age_unlock = $7
    printf line, mib " MiB", "lock", cp, whole, lock, age_lock,
           "/cp " ratio(lock, cp) " (<= 1.3 x), /dd " ratio(lock, whole) ", age/velquist " ratio(age_lock, lock) " (>= 1.5 x)"
    printf line, "", "unlock", cp, whole, unlock, age_unlock,
           "/cp " ratio(unlock, cp) " (<= 1.3 x), /dd " ratio(unlock, whole) ", age/velquist " ratio(age_unlock, unlock) " (>= 1.5 x)"
    printf "%-8s %-7s peak RSS lock %.1f MiB, unlock %.1f MiB; target <= %.1f MiB (1.15 x size + 32 MiB)\n",
           "", "memory", $8 / 1024, $9 / 1024, 1.15 * mib + 32
  }'
echo
awk -v init="$init_ms" -v startup="$startup_ms" -v address="$address_ms" \
  -v genpkey="$genpkey_ms" -v ossl_startup="$openssl_startup_ms" -v in_process="$in_process" 'BEGIN {
  split(in_process, p, " ")
  init_net = init - startup; genpkey_net = genpkey - ossl_startup; address_net = address - startup
  printf "init_key             %8.1f ms (process %.1f less start-up %.1f)", init_net, init, startup
  if (p[1] != "") printf "; in one process %.1f ms", p[1]
  printf "\nopenssl genpkey 2048 %8.1f ms (process %.1f less start-up %.1f); init_key/genpkey %.2f x\n",
         genpkey_net, genpkey, ossl_startup, init_net / genpkey_net
  # A lookup is far below the start-up noise, so the process figure can come out below zero.
  printf "generate_key_address %8s ms (process %.1f less start-up %.1f)",
         (address_net > 0 ? sprintf("%.3f", address_net) : "~0"), address, startup
  if (p[2] != "") printf "; in one process %.3f ms", p[2]
  printf "; target <= 5 ms\n"
  printf "\nMedian milliseconds. Every program starts one process per file and writes a new file on the\n"
  printf "same disk. dd whole = dd with one block of the file size (read all, write all, no crypto).\n"
  printf "Start-up = median of vq_invoke is_from_microsoft_store on the same key list.\n"
}'
