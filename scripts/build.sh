#!/usr/bin/env bash
# Configures and builds Folvane into build/ (Ninja, ccache when present).
#   --sanitize  builds into build-sanitize/ instead, with AddressSanitizer and
#               UndefinedBehaviorSanitizer (no benchmarks)
# Further arguments go to the first configuration of the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"
# Objects are shared between checkouts in other folders (a fresh clone, a second work tree): paths
# below the checkout are hashed relative to it, and the build folder itself is left out of the hash.
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
dir=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
    shift
    dir=build-sanitize
    options=(-DFOLVANE_SANITIZE=ON -DFOLVANE_BUILD_BENCH=OFF)
fi
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@"
fi
cmake --build "$dir" --parallel "$(nproc)"
