#!/usr/bin/env bash
# Sets up the machine, builds Folvane into build/ and runs every test with CTest (the fuzzers'
# corpora are replayed as tests too), then builds everything again with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs every test there, the store emulator and
# the rendering workers included. FOLVANE_SANITIZE_TESTS=0 leaves the second run out (a quick local
# round; the README's command and CI always run both).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
if [ "${FOLVANE_SANITIZE_TESTS:-1}" != 0 ]; then
    scripts/build.sh --sanitize
    (cd build-sanitize && ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
fi
