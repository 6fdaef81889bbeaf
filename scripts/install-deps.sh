#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
#   scripts/install-deps.sh [EXTRA-PACKAGE...]
set -euo pipefail
packages=(
  cmake g++ make pkg-config python3 clang-14 libclang-rt-14-dev clang-format
  libssl-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libsecret-1-dev gnome-keyring dbus-daemon
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libbrotli-dev brotli gperf xvfb xauth xdotool
  python3-gi gir1.2-gtk-3.0
  libcurl4-openssl-dev libsodium-dev minisign openssl
  xdg-utils desktop-file-utils
)
packages+=("$@")
missing=()
# The machines this project runs on bring Node.js 20 with npm; only a machine without it gets
# Debian's.
command -v npm >/dev/null || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
