#!/usr/bin/env bash
# Runs a command on a private Xvfb display (1920x1080, 24 bits).
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
