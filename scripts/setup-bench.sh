#!/usr/bin/env bash
# Installs the Debian 12 packages that only the benchmarks need (bench/README.md): the reference
# viewers of the launch benchmark (qpdfview, mupdf-x11 from mupdf) and the X libraries it grabs the
# screen with (MIT-SHM through ctypes). Idempotent and quiet when everything is there already. Run as root (or with sudo).
set -euo pipefail

packages=(qpdfview mupdf libx11-6 libxext6 xvfb poppler-utils qpdf)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
