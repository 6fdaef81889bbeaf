#!/usr/bin/env bash
# Local stand-in for the cloud service, for local runs and tests only: the Firebase Auth emulator
# and the callable-functions service (functions/server.mjs), both on 127.0.0.1.
#
#   cloud/stand-in.sh start [--state DIR]   install what is missing, start both, wait until both
#                                           answer. With --state, accounts and the directory are
#                                           kept in DIR from one run to the next, and a client's
#                                           sign-in stays valid across the restart; without,
#                                           both start empty.
#   cloud/stand-in.sh install               install its packages (npm ci) when its lock file
#                                           changed since the last install.
#   cloud/stand-in.sh stop                  stop both; the emulator exports to the state folder.
#   cloud/stand-in.sh status                exit 0 while both run.
#
# Environment (defaults in brackets):
#   VQ_CLOUD_RUN_DIR         pids, logs, temp files [<repository>/.run/cloud]
#   VQ_CLOUD_AUTH_PORT       Auth emulator [9099]
#   VQ_CLOUD_FUNCTIONS_PORT  callable functions [5001]
#   VQ_CLOUD_HUB_PORT, VQ_CLOUD_LOGGING_PORT   ports the emulator reserves for itself [4400, 4500]
#   VQ_CLOUD_START_TIMEOUT   seconds to wait for both to answer [60]
#
# After start, $VQ_CLOUD_RUN_DIR/stand-in.env holds VQ_CLOUD_AUTH_URL, VQ_CLOUD_FUNCTIONS_URL,
# VQ_CLOUD_PROJECT_ID and both pids, to be sourced. Exit status of start: 0 running, 1 usage or
# already running, 2 install failed, 3 the emulator did not start, 4 the functions did not start.
set -euo pipefail

readonly PROJECT_ID=demo-velquist
CLOUD_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly CLOUD_DIR
RUN_DIR=${VQ_CLOUD_RUN_DIR:-$CLOUD_DIR/../.run/cloud}
AUTH_PORT=${VQ_CLOUD_AUTH_PORT:-9099}
FUNCTIONS_PORT=${VQ_CLOUD_FUNCTIONS_PORT:-5001}
HUB_PORT=${VQ_CLOUD_HUB_PORT:-4400}
LOGGING_PORT=${VQ_CLOUD_LOGGING_PORT:-4500}
START_TIMEOUT=${VQ_CLOUD_START_TIMEOUT:-60}

usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
  exit 1
}

alive() { [[ -n ${1:-} ]] && kill -0 "$1" 2>/dev/null; }
pid_of() { cat "$RUN_DIR/$1.pid" 2>/dev/null || true; }

# Whether http://HOST:PORT/ answers 200. Plain bash, as a Node process per try took a large part
# of the wait.
answers() {
  local address=${1#http://} connection status
  address=${address%%/*}
  { exec {connection}<>"/dev/tcp/${address%:*}/${address##*:}"; } 2>/dev/null || return 1
  printf 'GET / HTTP/1.0\r\nHost: %s\r\n\r\n' "$address" >&"$connection"
  read -r -t 5 _ status _ <&"$connection" || true
  exec {connection}>&-
  [[ $status == 200 ]]
}

# npm ci only when the lock file changed since the last install. The stamp lives in node_modules,
# which belongs to the install it describes.
install() {
  local stamp=$CLOUD_DIR/node_modules/.vq-installed-lock.sha256 digest
  digest=$(sha256sum <"$CLOUD_DIR/package-lock.json")
  [[ -f $stamp && $(<"$stamp") == "$digest" ]] && return 0
  echo "cloud: installing its packages, firebase-tools among them (npm ci --ignore-scripts)"
  (cd "$CLOUD_DIR" && npm ci --ignore-scripts --no-audit --no-fund) || exit 2
  echo "$digest" >"$stamp"
}

# The emulator takes its ports from firebase.json only, so the run uses a copy with the ports of
# this environment.
write_emulator_config() {
  node -e '
    const fs = require("node:fs");
    const [source, target, auth, hub, logging] = process.argv.slice(1);
    const config = JSON.parse(fs.readFileSync(source, "utf8"));
    config.emulators.auth.port = Number(auth);
    config.emulators.hub.port = Number(hub);
    config.emulators.logging.port = Number(logging);
    fs.writeFileSync(target, JSON.stringify(config, null, 2));
  ' "$CLOUD_DIR/firebase.json" "$RUN_DIR/firebase.json" "$AUTH_PORT" "$HUB_PORT" "$LOGGING_PORT"
}

# Each process leads its own process group (setsid without a fork, as the subshell is no group
# leader), so stop reaches everything it spawned.
start_emulator() {
  local state=$1
  local -a keep=()
  if [[ -n $state ]]; then
    mkdir -p "$state/auth"
    [[ -f $state/auth/firebase-export-metadata.json ]] && keep+=(--import "$state/auth")
    keep+=(--export-on-exit "$state/auth")
  fi
  (
    cd "$RUN_DIR"
    export CI=true TMPDIR="$RUN_DIR/tmp" XDG_CONFIG_HOME="$RUN_DIR/xdg/config" \
      XDG_CACHE_HOME="$RUN_DIR/xdg/cache"
    exec setsid node --require "$CLOUD_DIR/emulator/keep-valid-since.cjs" \
      "$CLOUD_DIR/node_modules/firebase-tools/lib/bin/firebase.js" \
      emulators:start --only auth --project "$PROJECT_ID" --config "$RUN_DIR/firebase.json" \
      "${keep[@]}"
  ) </dev/null >"$RUN_DIR/auth.log" 2>&1 &
  echo $! >"$RUN_DIR/auth.pid"
}

start_functions() {
  local data_dir=$1
  (exec setsid node "$CLOUD_DIR/functions/server.mjs" --data-dir "$data_dir" \
    --port "$FUNCTIONS_PORT" --project "$PROJECT_ID") </dev/null >"$RUN_DIR/functions.log" 2>&1 &
  echo $! >"$RUN_DIR/functions.pid"
}

# The emulator answers before it has imported the saved state; it says when it is ready.
emulator_ready() {
  grep -q "All emulators ready" "$RUN_DIR/auth.log" && answers "$1"
}

# Waits until CHECK URL succeeds; fails early when the process has died.
wait_for() {
  local name=$1 check=$2 url=$3 deadline=$((SECONDS + START_TIMEOUT))
  until "$check" "$url"; do
    if ! alive "$(pid_of "$name")" || ((SECONDS >= deadline)); then
      echo "cloud: $name did not start; last lines of $RUN_DIR/$name.log:" >&2
      tail -n 20 "$RUN_DIR/$name.log" >&2 || true
      return 1
    fi
    sleep 0.05
  done
}

# SIGINT lets the emulator export its state before it ends; TERM and KILL follow if it hangs.
stop_one() {
  local name=$1 pid
  pid=$(pid_of "$name")
  if alive "$pid"; then
    local signal
    for signal in INT TERM KILL; do
      kill -"$signal" -- "-$pid" 2>/dev/null || true
      local deadline=$((SECONDS + 30))
      while kill -0 -- "-$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
      kill -0 -- "-$pid" 2>/dev/null || break
      echo "cloud: $name ignored SIG$signal" >&2
    done
  fi
  rm -f "$RUN_DIR/$name.pid"
}

cmd_stop() {
  stop_one functions
  stop_one auth
  rm -f "$RUN_DIR/stand-in.env"
}

cmd_status() {
  alive "$(pid_of auth)" && alive "$(pid_of functions)"
}

cmd_start() {
  local state=""
  while (($#)); do
    case $1 in
      --state)
        [[ -n ${2:-} ]] || usage
        mkdir -p "$2"
        state=$(cd "$2" && pwd)
        shift 2
        ;;
      *) usage ;;
    esac
  done
  if alive "$(pid_of auth)" || alive "$(pid_of functions)"; then
    echo "cloud: already running (run dir $RUN_DIR); stop it first" >&2
    exit 1
  fi
  install
  mkdir -p "$RUN_DIR"
  RUN_DIR=$(cd "$RUN_DIR" && pwd)
  rm -rf "$RUN_DIR/tmp" "$RUN_DIR/fresh"
  mkdir -p "$RUN_DIR/tmp" "$RUN_DIR/xdg"
  write_emulator_config

  local data_dir=$RUN_DIR/fresh/functions
  [[ -n $state ]] && data_dir=$state/functions
  local auth_url=http://127.0.0.1:$AUTH_PORT
  local functions_url=http://127.0.0.1:$FUNCTIONS_PORT
  start_emulator "$state"
  start_functions "$data_dir"
  wait_for auth emulator_ready "$auth_url/" || { cmd_stop; exit 3; }
  wait_for functions answers "$functions_url/" || { cmd_stop; exit 4; }

  cat >"$RUN_DIR/stand-in.env" <<EOF
VQ_CLOUD_PROJECT_ID=$PROJECT_ID
VQ_CLOUD_AUTH_URL=$auth_url
VQ_CLOUD_FUNCTIONS_URL=$functions_url
VQ_CLOUD_AUTH_PID=$(pid_of auth)
VQ_CLOUD_FUNCTIONS_PID=$(pid_of functions)
EOF
  echo "cloud: Auth emulator       $auth_url (project $PROJECT_ID)"
  echo "cloud: callable functions  $functions_url/$PROJECT_ID/asia-northeast1/<name>"
  echo "cloud: state               ${state:-none (fresh)}; stop with: $CLOUD_DIR/stand-in.sh stop"
}

case ${1:-} in
  start) shift && cmd_start "$@" ;;
  install) install ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  *) usage ;;
esac
