#!/usr/bin/env bash
# Installs what the benchmarks need (bench/README.md): what the build needs, the reference viewers of
# the launch benchmark (qpdfview, mupdf-x11 from mupdf) and the X libraries it grabs the screen with
# (MIT-SHM through ctypes). Idempotent and quiet when everything is there already.
set -euo pipefail
exec "$(dirname "$0")/setup.sh" qpdfview mupdf libx11-6 libxext6
