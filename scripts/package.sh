#!/usr/bin/env bash
# Builds the Debian packages into build/: folvane_<version>_amd64.deb (the client) and
# folvane-store_<version>_amd64.deb (the local store emulator). Install the client with
#     apt install ./build/folvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
rm -f folvane_*.deb folvane-store_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
ls -1 "$PWD"/folvane_*.deb "$PWD"/folvane-store_*.deb
