#!/bin/sh
# Runs a Windows test program under Wine in a prefix of the build tree, so a
# user's own Wine setup is never touched. Usage: wine-run.sh PREFIX EXE [ARGS...]
set -e
prefix="$1"; shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY
mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/.zolva-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.zolva-ready"
  fi
) 9>"$prefix.lock"
exec wine "$@"
