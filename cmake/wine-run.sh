#!/bin/sh
# Runs a Windows test program under Wine in a prefix of the build tree, so a
# user's own Wine setup is never touched. Usage: wine-run.sh ARCH PREFIX EXE [ARGS...]
# ARCH is win32 (the i686 build, 32-bit Wine, a 32-bit prefix) or win64.
# Each loader is named here: once 32-bit Wine is installed, plain `wine`
# starts the 32-bit loader for every exe, and a prefix made by one arch
# cannot serve the other.
set -e
arch="$1"; prefix="$2"; shift 2
case "$arch" in
  win32) loader=/usr/lib/wine/wine ;;
  win64) loader=/usr/lib/wine/wine64 ;;
  *) echo "wine-run.sh: ARCH must be win32 or win64, not '$arch'" >&2; exit 2 ;;
esac
if [ "$arch" = win32 ] && ! "$(dirname "$0")/runs-i386.sh"; then
  echo "wine-run.sh: skipped: this kernel runs no 32-bit x86 code, so 32-bit Wine cannot start" >&2
  exit 77
fi
if [ ! -x "$loader" ]; then
  echo "wine-run.sh: $loader is missing (package wine32:i386 or wine64); run ./run deps" >&2
  exit 2
fi
export WINEARCH="$arch" WINELOADER="$loader" WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY
mkdir -p "$prefix"
# A prefix whose making was cut short cannot start kernel32 ("status
# c0000135") and never mends itself: it is made afresh, once, saying why.
make_prefix() {
  "$loader" wineboot.exe -i >"$prefix.boot.log" 2>&1 || true
  "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$prefix.boot.log" 2>&1 &&
    wineserver -w
}
(
  flock 9
  if [ ! -f "$prefix/.zolva-ready" ]; then
    if ! make_prefix; then
      echo "wine-run.sh: making the Wine prefix $prefix failed; once more from scratch:" \
        "$(tail -2 "$prefix.boot.log" | tr '\n' ' ')" >&2
      wineserver -k 2>/dev/null || true
      rm -rf "$prefix"
      mkdir -p "$prefix"
      make_prefix || { echo "wine-run.sh: the Wine prefix $prefix cannot be made:" \
        "$(tail -3 "$prefix.boot.log" | tr '\n' ' ')" >&2; exit 2; }
    fi
    touch "$prefix/.zolva-ready"
  fi
) 9>"$prefix.lock"
exec "$loader" "$@"
