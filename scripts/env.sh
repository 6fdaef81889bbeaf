# Shared helpers for ./test, ./run and the benchmark scripts. Sourced, not run.

# Configures and builds one configuration under build/<name>:
#   vq_build NAME [CMAKE-OPTION...] [--target TARGET...]
vq_build() {
  local name=$1
  shift
  local options=() targets=()
  while (($#)); do
    if [[ $1 == --target ]]; then
      targets+=(--target "$2")
      shift 2
    else
      options+=("$1")
      shift
    fi
  done
  # Configuring again takes seconds and changes nothing while the options stay the same; the build
  # itself configures again when a CMakeLists.txt or anything it includes changed.
  local stamp=build/$name/.vq-configured-with wanted
  wanted=$(printf '%s\n' -DVQ_WERROR=ON "${options[@]}")
  if [[ ! -f build/$name/CMakeCache.txt || ! -f $stamp || $(<"$stamp") != "$wanted" ]]; then
    cmake -S . -B "build/$name" -DVQ_WERROR=ON "${options[@]}" >/dev/null
    printf '%s\n' "$wanted" >"$stamp"
  fi
  cmake --build "build/$name" -j "$(nproc)" "${targets[@]}"
}

# Points HOME and the XDG folders at a fresh private folder that is removed on exit.
vq_fresh_home() {
  VQ_TEST_HOME=$(mktemp -d)
  chmod 700 "$VQ_TEST_HOME"
  mkdir -m 700 -p "$VQ_TEST_HOME/config" "$VQ_TEST_HOME/data" "$VQ_TEST_HOME/runtime"
  export HOME="$VQ_TEST_HOME" XDG_CONFIG_HOME="$VQ_TEST_HOME/config" \
    XDG_DATA_HOME="$VQ_TEST_HOME/data" XDG_RUNTIME_DIR="$VQ_TEST_HOME/runtime"
  # No session bus: the key store falls back to its key file; the Secret Service test starts its own.
  unset DBUS_SESSION_BUS_ADDRESS
  trap 'rm -rf "$VQ_TEST_HOME"' EXIT
}
