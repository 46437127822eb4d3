# Sourced: gives this shell an X display (a private Xvfb when none is set) and a
# Wine prefix for the Windows build, and ends both when the shell exits.
# shellcheck shell=bash
kivo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

kivo_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  # -displayfd: the server takes the first free display itself (several runs may
  # start one at once) and writes its number once it accepts connections.
  # -noreset: a server whose last client left resets, refusing connections for a
  # moment, and the tests start and end many programs one after another.
  local ready number=""
  ready=$(mktemp -u)
  mkfifo "$ready"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
  KIVO_XVFB_PID=$!
  read -r -t 30 number <"$ready"
  rm -f "$ready"
  if [ -z "$number" ]; then
    echo "could not start Xvfb" >&2
    kill "$KIVO_XVFB_PID" 2>/dev/null
    return 1
  fi
  export DISPLAY=":$number"
}

kivo_start_wine() {
  # Wine names files on the host in the host's character set: game folders named in
  # any language need a UTF-8 one, whatever locale the run was started with.
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
  export WINEPREFIX="${WINEPREFIX:-$kivo_root/build/windows/wineprefix}"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  local fresh=0
  [ -f "$WINEPREFIX/system.reg" ] || fresh=1
  # One prefix and one wine server for the whole run: each costs seconds to start.
  /usr/lib/wine/wineserver -p
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  # Without a window manager, managed windows wait two seconds for one at every show.
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  if [ $fresh -eq 1 ]; then
    # A new prefix goes on settling after its set-up: start over on the finished one,
    # so that no helper started meanwhile holds a test's output open.
    /usr/lib/wine/wineserver -k
    /usr/lib/wine/wineserver -w
    /usr/lib/wine/wineserver -p
    /usr/lib/wine/wine64 wineboot >/dev/null 2>&1
  fi
}

kivo_stop_session() {
  [ -n "${WINEPREFIX:-}" ] && /usr/lib/wine/wineserver -k 2>/dev/null
  [ -n "${KIVO_XVFB_PID:-}" ] && kill "$KIVO_XVFB_PID" 2>/dev/null
  return 0
}
trap kivo_stop_session EXIT
