:; # Makes maplistdf.txt in the game folder from the installed maps; run by Kivo when the list is missing.
:; # One file for both cmd.exe and /bin/sh: sh runs the lines that start with ":;", cmd.exe skips them as labels.
:; # Debian installs kivo-maplist in /usr/games, which not every search path holds.
:; # The "#" ending sh's line puts the CR of Windows line ends in a comment: saved with CR LF, it still runs.
:; d=$(dirname "$0"); if [ -x "$d/kivo-maplist" ]; then exec "$d/kivo-maplist" "$@"; else PATH="$PATH:/usr/games"; exec kivo-maplist "$@"; fi #
:; # cmd.exe: Kivo runs this in the game folder, beside kivo-maplist.exe. Only when started from elsewhere is
:; # the program found by this file's own path, which a command interpreter may read a "%" of the folder's name in.
@if exist kivo-maplist.exe .\kivo-maplist.exe %*
@if not exist kivo-maplist.exe "%~dp0kivo-maplist.exe" %*
