#!/usr/bin/env bash
# Sets up the machine, builds Folvane into build/ and runs every test with CTest; then builds it again
# with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and runs every test there.
# Both suites replay the fuzzers' corpora (tests/fuzz/) as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
scripts/build.sh --sanitize
(cd build-sanitize && ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
