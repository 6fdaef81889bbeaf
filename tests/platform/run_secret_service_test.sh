#!/usr/bin/env bash
# Runs the Secret Service tests of <test binary> on a private session bus with a throw-away,
# unlocked keyring, so that they never touch the user's own keyring.
# Exits 77 (reported by ctest as skipped) when the bus or the keyring cannot be started here.
set -uo pipefail
test_binary=$1
skip=77

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit $skip
  fi
done

home=$(mktemp -d) || exit $skip
trap 'rm -rf "$home"' EXIT
chmod 700 "$home"
mkdir -m 700 "$home/config" "$home/data" "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
  XDG_RUNTIME_DIR=$home/runtime
unset DBUS_SESSION_BUS_ADDRESS

# Inside the bus session: the login password creates and unlocks a fresh login keyring (an empty
# password leaves it without a default collection, and the daemon would then ask for one).
# shellcheck disable=SC2016  # expanded by the inner shell, inside the session
dbus-run-session -- bash -c '
  touch "$HOME/bus-started"
  if ! printf "vq-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
    echo "SKIPPED: gnome-keyring-daemon did not start"
    exit 77
  fi
  VQ_SECRET_SERVICE_TEST=1 exec "$0" --gtest_filter="SecretService*"
' "$test_binary"
status=$?

if [[ ! -e $home/bus-started ]]; then
  echo "SKIPPED: dbus-run-session could not start a session bus"
  exit $skip
fi
exit $status
