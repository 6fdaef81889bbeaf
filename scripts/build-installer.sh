#!/usr/bin/env bash
# Builds the program for release and makes its per-user installer:
#   build/release/installer/velquist-<version>-linux-x86_64.sh
#   scripts/build-installer.sh [CMAKE-OPTION...]   e.g. -DVQ_UI_DIST=<a built page folder>
# Optimised as ./run builds it (-O2; CPack strips the debugging data). The page is built with
# the cloud settings the page build is given (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
scripts/install-deps.sh
vq_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_TESTS=OFF "$@" --target velquist
cpack --config build/release/CPackConfig.cmake
chmod 0755 build/release/installer/*.sh  # CPack leaves it writable by everyone
ls -l build/release/installer/*.sh
