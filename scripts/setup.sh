#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Folvane need.
# Further package names given as arguments are installed too. Idempotent and quiet when everything is
# there already. Run as root (or with sudo available).
set -euo pipefail

packages=(
    g++ cmake ninja-build ccache pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n libqt5svg5-dev libqt5svg5
    libqt5webkit5-dev qt5-image-formats-plugins qt5keychain-dev
    libpoppler-cpp-dev libqpdf-dev libcups2-dev libseccomp-dev libfontconfig-dev
    libcpp-httplib-dev libssl-dev libsqlite3-dev openssl
    breeze-icon-theme librsvg2-bin
    xvfb xauth xfonts-base fonts-dejavu-core
    poppler-utils qpdf curl python3 clang-format
    dbus gnome-keyring
    dpkg-dev fakeroot file lintian appstream desktop-file-utils
    "$@"
)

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
