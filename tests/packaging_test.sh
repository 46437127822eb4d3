#!/usr/bin/env bash
# Builds the package of one build folder and checks what a player gets from it.
# Usage: packaging_test.sh BUILD_DIR VERSION (the build's project version, 1.0.0.1)
set -u
source "$(dirname "$0")/check.sh"
begin_test "$1"
version=$2
release=${version%.*}   # the package's version: 1.0.0
(cd "$work" && cpack --config "$build/CPackConfig.cmake" >/dev/null 2>"$work/cpack.err") || cat "$work/cpack.err" >&2
if [ -f "$build/Kivo.exe" ]; then
  zip=$work/Kivo-${release%.*}-win64.zip
  check "the Windows zip is made" test -f "$zip"
  listing=$(unzip -Z1 "$zip" 2>/dev/null | sort | tr '\n' ' ')
  check "it holds exactly what goes into the game folder" test "$listing" = "Kivo.exe README.txt kivo-maplist.exe maplist.bat "
  check "its README.txt carries the licence" grep -q "Copyright (c) 2026 the Kivo developers" <(unzip -p "$zip" README.txt)
  lines=$(unzip -p "$zip" README.txt | tr -cd '\n' | wc -c)
  crlf_lines=$(unzip -p "$zip" README.txt | grep -c $'\r$')
  check "its README.txt has CR LF line ends, for Notepad ($crlf_lines of $lines lines)" \
    test "$lines" -gt 10 -a "$crlf_lines" -eq "$lines"
  check "and says near its top how to use the pick in the game" \
    grep -q 'type /map and a blank, paste' <(unzip -p "$zip" README.txt | head -n 5)
else
  debs=("$work"/kivo_*.deb)
  deb=${debs[0]}
  [ -f "$deb" ] || deb=""
  check "the Debian package is made" test -n "$deb"
  contents=$(dpkg-deb -c "$deb" 2>/dev/null | awk '{print $6}')
  for f in ./usr/games/kivo ./usr/games/kivo-maplist ./usr/share/kivo/maplist.bat \
           ./usr/share/applications/kivo.desktop ./usr/share/icons/hicolor/48x48/apps/kivo.png \
           ./usr/share/man/man6/kivo.6.gz ./usr/share/man/man6/kivo-maplist.6.gz \
           ./usr/share/doc/kivo/copyright ./usr/share/doc/kivo/changelog.gz \
           ./usr/share/metainfo/org.kivo_launcher.kivo.metainfo.xml; do
    check "the package installs $f" grep -qx "$f" <<<"$contents"
  done
  check "it is version $release" test "$(dpkg-deb -f "$deb" Version 2>/dev/null)" = "$release"
  depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
  check "it declares the Qt it needs" grep -q libqt6widgets6 <<<"$depends"

  # What a packager and a software centre check, each failing on any complaint.
  # Errors, warnings and pedantic remarks; the remarks for information only (a .comment
  # section, Debian's build hardening flags) are a packager's own choice.
  lintian_says=$(lintian --pedantic "$deb" 2>&1 | grep -v "^running with root privileges")
  check "lintian has nothing to say: $lintian_says" test -z "$lintian_says"
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  newest_entry=$(zcat "$root/usr/share/doc/kivo/changelog.gz" | sed -n '1s/^kivo (\([^)]*\)).*/\1/p')
  check "its changelog's newest entry is version $release, not $newest_entry" test "$newest_entry" = "$release"
  newest_release=$(grep -o -m 1 '<release version="[^"]*"' "$root/usr/share/metainfo/org.kivo_launcher.kivo.metainfo.xml" |
    cut -d '"' -f 2)
  check "its software-centre metadata's newest release is $release, not $newest_release" \
    test "$newest_release" = "$release"
  desktop_says=$(desktop-file-validate "$root/usr/share/applications/kivo.desktop" 2>&1)
  check "desktop-file-validate has nothing to say: $desktop_says" test -z "$desktop_says"
  # --no-net: the screenshot's address is not fetched, so the test needs no network.
  appstream_says=$(appstreamcli validate-tree --no-net --pedantic --strict "$root" 2>&1)
  check "appstreamcli accepts the tree with its desktop entry: $appstream_says" test $? -eq 0
  # A first run as from the menu on Debian: ~/.q3a holds maps but no maplist.bat,
  # and the installed one makes the list there. The unpacked tree stands in for
  # the installed one: Kivo finds the batch file from its own place, and the batch
  # file finds kivo-maplist along the search path.
  home=$work/home
  mkdir -p "$home/.q3a/defrag" "$work/stage/maps"
  : >"$work/stage/maps/firstrun.bsp"
  (cd "$work/stage" && zip -q -r "$home/.q3a/defrag/maps.pk3" maps)
  (cd "$home" && exec env HOME="$home" KIVO_GAME_FOLDER= PATH="$root/usr/games:$PATH" QT_QPA_PLATFORM=offscreen \
    "$root/usr/games/kivo" --player-folder >/dev/null 2>&1) &
  pid=$!
  for _ in $(seq 1 300); do
    [ -s "$home/.q3a/maplistdf.txt" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  check "a first run in ~/.q3a without maplist.bat makes its list with the installed one" \
    grep -qx 'maps/firstrun.bsp' <(tr -d '\r' <"$home/.q3a/maplistdf.txt" 2>/dev/null)
  check "and leaves no maplist.bat there" test ! -e "$home/.q3a/maplist.bat"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  for page in kivo kivo-maplist; do
    man_says=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
      "$root/usr/share/man/man6/$page.6.gz" 2>&1 >/dev/null)
    check "man formats $page(6) without a warning: $man_says" test -z "$man_says"
  done
fi
finish packaging
