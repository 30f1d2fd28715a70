#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvel needs.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail
packages=(
    cmake ninja-build g++ lld pkg-config
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5xmlpatterns5-dev
    qttranslations5-l10n
    zlib1g-dev libjpeg62-turbo-dev liblzo2-dev libx11-dev libxext-dev
    xvfb xauth x11-utils dbus-x11 xdotool imagemagick
    tigervnc-scraping-server tigervnc-standalone-server tigervnc-tools x11-apps socat psmisc procps iproute2 util-linux
    fonts-wqy-microhei fonts-liberation
    qrencode zbar-tools
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
