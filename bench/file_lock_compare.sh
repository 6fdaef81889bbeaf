#!/usr/bin/env bash
# Locks and unlocks files through the command dispatch (tests/tools/vq_invoke, one process per
# call, as the page's calls run one command each) and compares them on the same machine with cp
# of the same file and with age (X25519 recipient), for a 64 MiB and a 1 GiB file of random bytes
# in a folder on disk. Also: the peak memory of each locking and unlocking, and the time of
# init_key against openssl genpkey and of generate_key_address.
#
# The compared commands run interleaved: each round runs every command once, in an order that
# turns by one from round to round, so that a change in the machine's load falls on all of them.
# Each ratio is taken within a round, and its minimum, median and maximum over the rounds are
# reported.
#
# Build first, from the repository root (the bench build includes tests/tools):
#   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON
#   cmake --build build/bench -j
# Then: bench/file_lock_compare.sh
#   BUILD=folder     the build folder (default build/bench)
#   BASELINE=folder  another build (of an older commit, say) whose vq_invoke joins the rounds
#   WORK=folder      where the test files go (default: under build/, which is on disk; /tmp may
#                    be in memory)
#   ROUNDS=n         rounds per file size (default 5)
#   SIZES_MIB="…"    file sizes (default "64 1024")
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/bench}
invoke=$build/tests/tools/vq_invoke
baseline=${BASELINE:+$BASELINE/tests/tools/vq_invoke}
use_case_bench=$build/bench/use_case_bench
rounds=${ROUNDS:-5}
sizes_mib=${SIZES_MIB:-"64 1024"}
key_rounds=20

for program in "$invoke" $baseline; do
  if [[ ! -x $program ]]; then
    echo "no $program: build it first (see the top of $0)" >&2
    exit 1
  fi
done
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
results=$work/results
round=0  # the round that measure() records; interleave() counts it

invoke() { "$invoke" --key-list "$key_list" "$@"; }
# The JSON value of an "ok" answer.
ok_value() { sed -n 's/^ok //p'; }

# measure GROUP NAME OUT PROGRAM ARG...: runs the program once and appends
# "GROUP ROUND NAME MILLISECONDS PEAK-KIB" to the results. The file OUT (if not "-") is removed
# first and dirty pages are written back, so that every run creates its file on an idle disk.
# A failing run spoils the whole comparison, so it ends the script.
measure() {
  local group=$1 name=$2 out=$3 start end
  shift 3
  [[ $out == - ]] || rm -f "$out"
  sync
  start=$(date +%s%N)
  if ! /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>"$work/stderr"; then
    echo "failed: $* ($(head -c 300 "$work/stderr"))" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo "$group $round $name $(((end - start) / 1000)) $(tail -1 "$work/peak")" >>"$results"
}

# interleave GROUP ROUNDS STEP...: runs the named step functions ROUNDS times, each round in an
# order turned by one.
interleave() {
  local group=$1 count=$2
  shift 2
  local steps=("$@") n=$#
  for ((round = 0; round < count; round++)); do
    for ((i = 0; i < n; i++)); do
      "${steps[(i + round) % n]}" "$group"
    done
  done
}

echo "creating a key pair for the locking runs ..."
key_id=$(invoke init_key '{"uid":"bench","ownerName":"Bench"}' 2>/dev/null | ok_value | jq -r .)
public_key=$(invoke generate_key_address "$(jq -nc --arg id "$key_id" '{uid:"bench",keyId:$id}')" |
  ok_value | jq -r .publicKey)
age-keygen -o "$work/age-key.txt" 2>/dev/null
age_recipient=$(age-keygen -y "$work/age-key.txt")

# Unlocking reads a locked file made once beforehand, so each step stands alone in any order.
step_cp() { measure "$1" cp "$plain.copy" cp "$plain" "$plain.copy"; }
# The least that any whole-file program does: read the file into one buffer, write it out.
step_dd() {
  measure "$1" dd_whole "$plain.copy" \
    dd if="$plain" of="$plain.copy" bs="${mib}M" count=1 iflag=fullblock status=none
}
step_lock() { measure "$1" lock "$plain.new.vqst" "$invoke" --key-list "$key_list" encrypt_file "$lock_args"; }
step_unlock() { measure "$1" unlock "$plain.out" "$invoke" --key-list "$key_list" decrypt_file "$unlock_args"; }
step_age_lock() { measure "$1" age_lock "$plain.new.age" age -r "$age_recipient" -o "$plain.new.age" "$plain"; }
step_age_unlock() {
  measure "$1" age_unlock "$plain.age.out" age -d -i "$work/age-key.txt" -o "$plain.age.out" "$plain.age"
}
step_baseline_lock() {
  measure "$1" baseline_lock "$plain.base.vqst" \
    "$baseline" --key-list "$key_list" encrypt_file "$base_lock_args"
}
step_baseline_unlock() {
  measure "$1" baseline_unlock "$plain.base.out" \
    "$baseline" --key-list "$key_list" decrypt_file "$base_unlock_args"
}

file_steps=(step_cp step_dd step_lock step_unlock step_age_lock step_age_unlock)
[[ -z $baseline ]] || file_steps+=(step_baseline_lock step_baseline_unlock)

for mib in $sizes_mib; do
  plain=$work/plain-$mib
  echo "$mib MiB: writing random content, locking it once for the unlocking runs ..."
  head -c "$((mib << 20))" /dev/urandom >"$plain"
  lock_args=$(jq -nc --arg k "$public_key" --arg t "$plain" --arg o "$plain.new.vqst" \
    '{publicKeyString:$k,targetPath:$t,encryptedFilePath:$o}')
  base_lock_args=$(jq -c --arg o "$plain.base.vqst" '.encryptedFilePath = $o' <<<"$lock_args")
  unlock_args=$(jq -nc --arg t "$plain.vqst" --arg o "$plain.out" \
    '{uid:"bench",targetPath:$t,decryptedFilePath:$o}')
  base_unlock_args=$(jq -c --arg o "$plain.base.out" '.decryptedFilePath = $o' <<<"$unlock_args")
  invoke encrypt_file "$(jq -c --arg o "$plain.vqst" '.encryptedFilePath = $o' <<<"$lock_args")" >/dev/null
  age -r "$age_recipient" -o "$plain.age" "$plain"

  echo "$mib MiB: ${#file_steps[@]} commands, $rounds interleaved rounds ..."
  interleave "$mib" "$rounds" "${file_steps[@]}"
  cmp -s "$plain" "$plain.out" || { echo "unlocked content differs" >&2; exit 1; }
  rm -f "$plain" "$plain".*
done

echo "init_key and generate_key_address, $key_rounds interleaved rounds ..."
address_args=$(jq -nc --arg id "$key_id" '{uid:"bench",keyId:$id}')
# A fresh key list each time, so that the save does not grow from run to run.
step_startup() { measure "$1" startup - "$invoke" --key-list "$key_list" is_from_microsoft_store '{}'; }
step_init() {
  measure "$1" init_key "$work/init.json" \
    "$invoke" --key-list "$work/init.json" init_key '{"uid":"u","ownerName":"n"}'
}
step_address() { measure "$1" address - "$invoke" --key-list "$key_list" generate_key_address "$address_args"; }
step_openssl_startup() { measure "$1" openssl_startup - openssl version; }
step_genpkey() {
  measure "$1" genpkey - openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out /dev/null
}
interleave keys "$key_rounds" step_startup step_init step_address step_openssl_startup step_genpkey

in_process=""
if [[ -x $use_case_bench ]]; then
  echo "use_case_bench: the same two commands inside one process ..."
  in_process=$("$use_case_bench" --benchmark_format=csv 2>/dev/null |
    awk -F, '$5 == "ms" && $1 ~ /BM_InitKey/ { i = $3 }
             $5 == "ms" && $1 ~ /BM_GenerateKeyAddress/ { a = $3 }
             END { if (i != "" && a != "") printf "%.1f %.3f", i, a }')
fi

echo
awk -v in_process="$in_process" -v baseline="$baseline" '
  function sort_values(list, n,    i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
  }
  function median_of(list, n) {
    sort_values(list, n)
    return (n % 2) ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  }
  # "min / median / max" of a ratio a/b (or of the difference a-b) taken round by round.
  function spread(group, a, b, difference,    r, n, v) {
    n = 0
    for (r = 0; r < rounds[group]; r++)
      if ((group, r, a) in ms && (group, r, b) in ms)
        v[++n] = difference ? ms[group, r, a] - ms[group, r, b] : ms[group, r, a] / ms[group, r, b]
    if (n == 0) return "-"
    sort_values(v, n)
    return sprintf(difference ? "%.1f / %.1f / %.1f" : "%.2f / %.2f / %.2f", v[1], median_of(v, n), v[n])
  }
  function median_ms(group, name,    r, n, v) {
    n = 0
    for (r = 0; r < rounds[group]; r++) if ((group, r, name) in ms) v[++n] = ms[group, r, name]
    return n ? median_of(v, n) : 0
  }
  function peak_mib(group, name,    r, top) {
    top = 0
    for (r = 0; r < rounds[group]; r++) if ((group, r, name) in kib && kib[group, r, name] > top) top = kib[group, r, name]
    return top / 1024
  }
  {
    ms[$1, $2, $3] = $4 / 1000; kib[$1, $2, $3] = $5
    if ($2 + 1 > rounds[$1]) rounds[$1] = $2 + 1
    if (!($1 in seen) && $1 != "keys") { seen[$1] = 1; sizes[++size_count] = $1 }
  }
  END {
    for (s = 1; s <= size_count; s++) {
      g = sizes[s]
      printf "%s MiB, %d rounds. Median ms: cp %.1f, dd whole %.1f, lock %.1f, unlock %.1f, age lock %.1f, age unlock %.1f",
             g, rounds[g], median_ms(g, "cp"), median_ms(g, "dd_whole"), median_ms(g, "lock"),
             median_ms(g, "unlock"), median_ms(g, "age_lock"), median_ms(g, "age_unlock")
      if (baseline != "")
        printf ", baseline lock %.1f, baseline unlock %.1f", median_ms(g, "baseline_lock"), median_ms(g, "baseline_unlock")
      printf "\n  ratio (min / median / max)          velquist                target\n"
      line = "  %-34s %-23s %s\n"
      printf line, "age lock / lock", spread(g, "age_lock", "lock"), ">= 1.3"
      printf line, "age unlock / unlock", spread(g, "age_unlock", "unlock"), ">= 1.3"
      printf line, "lock / cp", spread(g, "lock", "cp"), "<= 1.3"
      printf line, "unlock / cp", spread(g, "unlock", "cp"), "<= 1.3"
      if (baseline != "") {
        printf line, "age lock / baseline lock", spread(g, "age_lock", "baseline_lock"), ""
        printf line, "age unlock / baseline unlock", spread(g, "age_unlock", "baseline_unlock"), ""
        printf line, "baseline lock / cp", spread(g, "baseline_lock", "cp"), ""
        printf line, "baseline unlock / cp", spread(g, "baseline_unlock", "cp"), ""
      }
      printf "  peak RSS (MiB, highest of the rounds): lock %.1f, unlock %.1f, age lock %.1f, age unlock %.1f",
             peak_mib(g, "lock"), peak_mib(g, "unlock"), peak_mib(g, "age_lock"), peak_mib(g, "age_unlock")
      if (baseline != "")
        printf ", baseline lock %.1f, baseline unlock %.1f", peak_mib(g, "baseline_lock"), peak_mib(g, "baseline_unlock")
      printf "; target <= 32 MiB\n\n"
    }
    split(in_process, p, " ")
    printf "init_key less start-up (ms, min / median / max)             %s", spread("keys", "init_key", "startup", 1)
    if (p[1] != "") printf "; in one process %.1f ms", p[1]
    printf "\nopenssl genpkey 2048 less start-up (ms, min / median / max) %s\n",
           spread("keys", "genpkey", "openssl_startup", 1)
    printf "init_key / genpkey, whole processes (min / median / max)     %s\n", spread("keys", "init_key", "genpkey")
    # A lookup is far below the start-up noise, so the difference can come out below zero.
    printf "generate_key_address less start-up (ms, min / median / max) %s", spread("keys", "address", "startup", 1)
    if (p[2] != "") printf "; in one process %.3f ms", p[2]
    printf "; target <= 5 ms\n"
    printf "\nEvery program starts one process per file and writes a new file on the same disk.\n"
    printf "dd whole = dd with one block of the file size (read all, write all, no crypto).\n"
    printf "Start-up = vq_invoke is_from_microsoft_store on the same key list, in the same round.\n"
  }' "$results"
