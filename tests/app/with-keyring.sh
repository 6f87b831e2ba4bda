#!/usr/bin/env bash
# Runs a test inside a private D-Bus session with its own gnome-keyring Secret Service, whose
# keyrings live in a temporary folder (never the user's). Without dbus-run-session the test runs
# alone and skips.
set -u
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    exec "$@"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data" "$tmp/run"
chmod 700 "$tmp/run"
export XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
# Unlocking with a password creates the login keyring of this throw-away folder, so nothing prompts
# (an empty password would leave the keyring to be created through a prompt).
dbus-run-session -- bash -c 'printf "throw-away" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1; "$@"' \
    keyring "$@" 2> >(grep -v "Failed to set fd limit" >&2)
