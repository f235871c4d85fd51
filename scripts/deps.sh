#!/usr/bin/env bash
# Installs what building, running and testing the kit need (Debian packages).
# Quick when everything is there: only missing packages are fetched.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config
      qt6-base-dev libqt6printsupport6 libgl-dev
      libxcb1-dev libxcb-res0-dev libwayland-dev libwayland-bin
      # KDE Plasma's window list is described there
      plasma-wayland-protocols
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth xdotool xterm x11-utils openbox poppler-utils imagemagick
      # a real Web server and client for the server tools' end-to-end runs
      nginx-light curl
      # fuzzing the parsers (libFuzzer with sanitizers)
      clang libclang-rt-14-dev
      # a panel with a system tray and a fast clock for desktop runs
      tint2 faketime
      # checking the installed tree, the manual pages, the software-centre description
      # and the package; notifications
      desktop-file-utils lintian man-db dbus appstream
      # a headless Wayland session (sway, Xwayland) with a native terminal
      sway xwayland x11-xserver-utils foot fonts-dejavu-core qt6-wayland waybar
      # a Wayland compositor that lists no windows to clients, and KDE Plasma's
      weston kwin-wayland
      # a headless GNOME Shell session (the kit's Shell extension runs in it; gjs
      # serves the shell's notifications and runs the extension's module test;
      # gsettings switches extensions) and the bus library the list's client uses
      gnome-shell gnome-shell-extension-appindicator mutter gnome-settings-daemon gjs
      libglib2.0-bin libsystemd-dev
      # a real Plasma panel with its system tray, its screenshots and the
      # description of KWin's fake input (the tests' clicker)
      plasma-workspace plasma-desktop qtwayland5 plasma-workspace-wayland kde-spectacle
      # time zones for the clock-change cases of the next start
      tzdata
      # a Turkish locale, built by the tests, for case-blind names
      locales
      # building the Debian package (CPack's dependency scan)
      dpkg-dev file)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # Another install may hold the package manager's locks: wait for it rather than fail.
  wait_lock=(-o DPkg::Lock::Timeout=600)
  $SUDO apt-get "${wait_lock[@]}" update -qq
  $SUDO apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
