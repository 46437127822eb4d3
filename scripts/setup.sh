#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# the machine does not have yet (the Wayland desktop only with --tests). Safe to
# run again: it only installs what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  libgtest-dev googletest libbenchmark-dev
  qt6-base-dev libxcb1-dev libx11-dev libxi-dev libgl-dev libwayland-dev pkg-config
  libwayland-bin plasma-wayland-protocols librust-wayland-protocols-dev
  xvfb xauth xdotool xclip x11-utils imagemagick
  fonts-wine unzip zip clang libclang-rt-14-dev file dpkg-dev
  ioquake3-server bsdutils util-linux procps
  lintian desktop-file-utils appstream man-db
  openbox wmctrl dbus-x11 at-spi2-core python3-pyatspi x11-xkb-utils
)

# With --tests, also the Wayland desktops for the Wayland tests: KDE's compositor, the
# desktop portal and its KDE side, sway (a wlroots desktop) with XWayland (its
# keyboard is the tests' own), and a native Wayland toolkit for a test window.
if [ "${1:-}" = "--tests" ]; then
  packages+=(kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 qt6-wayland
    wl-clipboard libglib2.0-bin dbus-bin dbus-daemon sway xwayland jq locales)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# With --tests, the locales the chooser test runs under (a Turkish and a Latin-1 one).
if [ "${1:-}" = "--tests" ]; then
  for locale_entry in tr_TR:UTF-8:tr_TR.utf8 de_DE:ISO-8859-1:de_DE.iso88591; do
    IFS=: read -r name charmap listed <<<"$locale_entry"
    locale -a 2>/dev/null | grep -qx "$listed" || "${sudo_cmd[@]}" localedef -i "$name" -f "$charmap" "$name.$charmap"
  done
fi
