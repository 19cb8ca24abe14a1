#!/usr/bin/env bash
# Takes the README's pictures: docs/linux-fltk.png (the Linux program under
# Xvfb), docs/windows-wine.png and docs/practice-room-wine.png (the x86_64 exe
# and the practice room under Wine with Xvfb, in a Wine prefix of its own).
# Needs a Linux build with zolva-mp3-divo and x11_screenshot, and a win64
# build with zolva-mp3-divo.exe and zolva-practice-room.exe.
#   tools/screenshot/take_screenshots.sh [LINUX_BUILD_DIR] [WIN64_BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
LINUX=$(realpath "${1:-$ROOT/build/linux}")
WIN64=$(realpath "${2:-$ROOT/build/win64}")
WORK="$ROOT/build/screenshots"
GRAB="$LINUX/tools/screenshot/x11_screenshot"
mkdir -p "$WORK/music" "$WORK/app" "$ROOT/docs"
[ -x "$GRAB" ] || cmake --build "$LINUX" --target x11_screenshot >/dev/null

# A listing to show: empty files are enough for names.
for name in "Zolva Theme" "Night Drive" "Morning Bell" "Sunset Chords" "Blue Hum" \
    "Harbour Lights" "Quiet Engine"; do
  : >"$WORK/music/$name.mp3"
done

if [ -x "$LINUX/app/zolva-mp3-divo" ]; then
  printf '[mp3dir]\ndir=%s\n' "$WORK/music" >"$WORK/linux.ini"
  xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    "$1/app/zolva-mp3-divo" --ini "$2/linux.ini" --audio null >/dev/null 2>&1 & pid=$!
    sleep 7
    "$3" "$4/docs/linux-fltk.png" 0 0 925 565
    kill $pid; wait' _ "$LINUX" "$WORK" "$GRAB" "$ROOT"
  echo "docs/linux-fltk.png"
fi

if [ -f "$WIN64/app/zolva-mp3-divo.exe" ]; then
  cp "$WIN64/app/zolva-mp3-divo.exe" "$WIN64/tools/standin_aol/zolva-practice-room.exe" "$WORK/app/"
  printf '[mp3dir]\r\ndir=Z:%s\r\n' "$(echo "$WORK/music" | tr / '\\')" >"$WORK/app/mp3.ini"
  : >"$WORK/app/say.txt"
  # The 64-bit loader by name: with 32-bit Wine installed, plain `wine` is the 32-bit one.
  export WINEARCH=win64 WINEPREFIX="$WORK/wineprefix" WINEDEBUG=-all
  export WINELOADER=/usr/lib/wine/wine64
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # Both programs on one Wine desktop: the practice room, and the program's
  # main window on top of it after a command was said there.
  xvfb-run -a -s "-screen 0 800x500x24" bash -c '
    cd "$1/app"
    [ -f "$WINEPREFIX/.ready" ] || { "$WINELOADER" wineboot.exe -i >/dev/null 2>&1; wineserver -w; touch "$WINEPREFIX/.ready"; }
    "$WINELOADER" explorer /desktop=Zolva,800x500 zolva-practice-room.exe --say-file say.txt >/dev/null 2>&1 &
    sleep 4
    "$WINELOADER" explorer /desktop=Zolva,800x500 zolva-mp3-divo.exe >/dev/null 2>&1 &
    sleep 8
    printf "ZolvaUser\t.total\n" >>say.txt
    sleep 2
    "$2" "$3/docs/practice-room-wine.png" 0 0 800 500
    "$2" "$3/docs/windows-wine.png" 0 0 360 212
    wineserver -k; wait' _ "$WORK" "$GRAB" "$ROOT"
  echo "docs/practice-room-wine.png docs/windows-wine.png"
fi
