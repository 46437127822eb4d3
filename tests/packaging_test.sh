#!/usr/bin/env bash
# Builds the package of one build folder and checks what a player gets from it.
# Usage: packaging_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
(cd "$out" && cpack --config "$build/CPackConfig.cmake" >/dev/null 2>"$out/cpack.err") || cat "$out/cpack.err" >&2
if [ -f "$build/Kivo.exe" ]; then
  zip=$out/Kivo-1.0-win64.zip
  check "the Windows zip is made" test -f "$zip"
  listing=$(unzip -Z1 "$zip" 2>/dev/null | sort | tr '\n' ' ')
  check "it holds exactly what goes into the game folder" test "$listing" = "Kivo.exe README.txt kivo-maplist.exe maplist.bat "
else
  deb=$(ls "$out"/kivo_*.deb 2>/dev/null | head -n 1)
  check "the Debian package is made" test -n "$deb"
  contents=$(dpkg-deb -c "$deb" 2>/dev/null | awk '{print $6}')
  for f in ./usr/bin/kivo ./usr/bin/kivo-maplist ./usr/share/kivo/maplist.bat \
           ./usr/share/applications/kivo.desktop ./usr/share/icons/hicolor/48x48/apps/kivo.png; do
    check "the package installs $f" grep -qx "$f" <<<"$contents"
  done
  depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
  check "it declares the Qt it needs" grep -q libqt6widgets6 <<<"$depends"
fi
echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
