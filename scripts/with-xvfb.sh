#!/usr/bin/env bash
# Runs a command on a private Xvfb display, 24 bits deep: one screen of
# 1920x1080, or the screens QUORVEL_XVFB_SCREENS lists ("1920x1080 1280x720").
set -euo pipefail
screens=()
n=0
for size in ${QUORVEL_XVFB_SCREENS:-1920x1080}; do
    screens+=(-screen "$n" "${size}x24")
    n=$((n + 1))
done
exec xvfb-run -a -s "${screens[*]} -nolisten tcp" "$@"
