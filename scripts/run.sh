#!/usr/bin/env bash
# Sets up the machine, builds Folvane, starts the local store emulator with the sample documents
# (when it is built) and opens the client on the store.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

store_pid=""
log=""
cleanup() {
    [ -n "$store_pid" ] && kill "$store_pid" 2>/dev/null
    [ -n "$log" ] && rm -f "$log"
    true
}
trap cleanup EXIT

if [ -x build/bin/folvane-store ]; then
    data="${FOLVANE_DEMO_DATA:-$HOME/.local/share/folvane-store-demo}"
    mkdir -p "$data"
    # The emulator prints its "listening" line once both ports are bound and the CA exists.
    log="$(mktemp)"
    build/bin/folvane-store --root store/samples --data "$data" --https-port 8443 --http-port 8080 >"$log" 2>&1 &
    store_pid=$!
    for _ in $(seq 100); do
        grep -q '^folvane-store listening' "$log" && break
        if ! kill -0 "$store_pid" 2>/dev/null; then
            echo "The store emulator did not start:" >&2
            cat "$log" >&2
            store_pid=""
            exit 1
        fi
        sleep 0.1
    done
    if ! grep -q '^folvane-store listening' "$log"; then
        echo "The store emulator did not report that it listens:" >&2
        cat "$log" >&2
        exit 1
    fi
    export FOLVANE_CA_FILE="${FOLVANE_CA_FILE:-$data/ca.pem}"
    export FOLVANE_STORE_URL="${FOLVANE_STORE_URL:-https://localhost:8443/}"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found; running the client under Xvfb."
    xvfb-run -a build/bin/folvane "$@"
else
    build/bin/folvane "$@"
fi
