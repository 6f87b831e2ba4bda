#!/usr/bin/env bash
# Runs one command inside its own Xvfb server (tests that need a real window).
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
