#!/usr/bin/env bash
# Installs what building, running and testing the kit need (Debian packages).
# Quick when everything is there: only missing packages are fetched.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config
      qt6-base-dev libqt6printsupport6 libgl-dev
      libxcb1-dev libxcb-res0-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth xdotool xterm x11-utils openbox poppler-utils imagemagick)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
