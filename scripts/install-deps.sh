#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
#   scripts/install-deps.sh [EXTRA-PACKAGE...]
set -euo pipefail
packages=(
  cmake g++ make pkg-config python3 clang-14 libclang-rt-14-dev clang-format
  libssl-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libsecret-1-dev gnome-keyring dbus-daemon
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libegl-dev libgles-dev
  libbrotli-dev brotli gperf xvfb xauth xdotool
  python3-gi gir1.2-gtk-3.0
  libcurl4-openssl-dev libsodium-dev minisign openssl
  # mimetype (libfile-mimeinfo-perl): outside a desktop environment, xdg-open knows a .vqst file
  # by its name only through it
  xdg-utils desktop-file-utils libfile-mimeinfo-perl
)
packages+=("$@")
# The machines this project runs on bring Node.js 20 with npm; only a machine without it gets
# Debian's.
command -v npm >/dev/null || packages+=(nodejs npm)
# One query for all of them (one per package took seconds on every start).
declare -A installed=()
while read -r status name; do
  if [[ $status == ii ]]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
