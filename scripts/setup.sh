#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and scripts/run.sh need and
# the machine does not have yet; with --tests also what the tests need. Safe to
# run again: it only installs what is missing.
set -euo pipefail

# The two builds and running them: the Linux program (Qt 6, X11, fontconfig, the
# resource compiler that embeds res/kivo.rc, wayland-scanner for the clipboard-manager
# protocol kept in protocols/), the Windows one (mingw-w64) under Wine, a private X
# display with a screenshot when there is no display, and what cpack needs to make the
# Debian package (file and dpkg-shlibdeps: the programs and the libraries they need);
# zlib for both builds (the archives' entries are inflated with it); stb_image, header
# only, which decodes the maps' levelshots in both builds.
packages=(
  cmake ninja-build g++ pkg-config file dpkg-dev
  qt6-base-dev libxcb1-dev libxcb-xinput-dev libxcb-xkb-dev libx11-dev libxi-dev libgl-dev libwayland-dev libfontconfig-dev binutils-mingw-w64-x86-64
  libwayland-bin zlib1g-dev libz-mingw-w64-dev libstb-dev
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine
  xvfb xauth x11-utils imagemagick
)

# With --tests: GoogleTest and Google Benchmark; KDE's Wayland protocol files (the
# tests' virtual keyboard); real input, both clipboards and a window manager on the X
# display; the fuzzer (clang); the game's dedicated server; the packages' contents and a
# packager's checks; shellcheck; and the Wayland desktops: KDE's compositor, the
# desktop portal and its KDE side, sway (a wlroots desktop) with XWayland (its
# keyboard is the tests' own), and a native Wayland toolkit for a test window; and
# OpenArena's data, real archives of levelshots and arena files.
if [ "${1:-}" = "--tests" ]; then
  packages+=(
    libgtest-dev googletest libbenchmark-dev
    plasma-wayland-protocols
    xdotool xclip openbox wmctrl dbus-x11 at-spi2-core python3-pyatspi x11-xkb-utils
    unzip zip clang libclang-rt-14-dev
    ioquake3-server bsdutils util-linux procps
    lintian desktop-file-utils appstream man-db shellcheck
    kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 qt6-wayland
    wl-clipboard libglib2.0-bin dbus-bin dbus-daemon sway xwayland jq locales
    openarena-data
  )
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
