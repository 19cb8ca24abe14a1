#!/usr/bin/env bash
# Starts the Linux program against the simulated chat client: in windows when
# there is a display, else in the terminal. Makes a folder of a few MP3s on
# first use so that ".play" works at once. Extra arguments go to the program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="${ZOLVA_BUILD_DIR:-$ROOT/build/linux-release}"
PROGRAM="$BUILD/app/zolva-mp3-divo"
DEMO="$BUILD/demo-mp3"

if [ ! -x "$PROGRAM" ]; then
  echo "start-linux.sh: $PROGRAM is not built (run ./run start)" >&2
  exit 1
fi

make_tune() {  # make_tune FILE TITLE YEAR SOX-SYNTH-ARGS...
  local file=$1 title=$2 year=$3
  shift 3
  [ -f "$DEMO/$file" ] && return
  local wav
  wav=$(mktemp --suffix=.wav)
  sox -q -n -r 44100 -c 2 "$wav" "$@"
  lame --quiet -b 128 --tt "$title" --ta "Zolva Demo Band" --tl "Demo Tunes" --ty "$year" \
    --tc "made by start-linux.sh" "$wav" "$DEMO/$file"
  rm -f "$wav"
}

mkdir -p "$DEMO"
make_tune "Zolva Theme.mp3" "Zolva Theme" 2001 \
  synth 6 pluck C4 pluck E4 pluck G4 vol 0.6 fade 0 6 1.5
make_tune "Night Drive.mp3" "Night Drive" 2002 \
  synth 6 sine 110 sine 165 tremolo 4 60 vol 0.5 fade 0.2 6 1
make_tune "Morning Bell.mp3" "Morning Bell" 2003 \
  synth 5 pluck A4 pluck E5 vol 0.6 fade 0 5 2
make_tune "Sunset Chords.mp3" "Sunset Chords" 2004 \
  synth 7 sine 261.6 sine 311.1 sine 392 vol 0.4 fade 0.5 7 2
make_tune "Blue Hum.mp3" "Blue Hum" 2005 \
  synth 5 brownnoise lowpass 400 vol 0.5 fade 0.5 5 1

INI="$DEMO/mp3.ini"
[ -f "$INI" ] || printf '[mp3dir]\nDIR=%s\n' "$DEMO" >"$INI"

# Say where it runs as the program will decide it: a script or --headless
# keeps it off the display even when there is one.
where=windows
[ -n "${DISPLAY:-}" ] || where=terminal
name=ZolvaUser
previous=
for arg in "$@"; do
  [ "$previous" = --screen-name ] && name=$arg
  previous=$arg
  case "$arg" in
    --screen-name=*) name=${arg#--screen-name=} ;;
    --headless) where=terminal ;;
    --script | --script=*) where=script; break ;;
    --help | --version | --diagnose | -h) where=; break ;;
  esac
done
case "$where" in
  windows) echo "Zolva MP3 D-Ivo: starting in windows (chat room window + the program's windows)." ;;
  terminal)
    echo "Zolva MP3 D-Ivo: starting in the terminal, which is the chat room."
    echo "Type chat lines as $name, e.g. .play theme  .total  .ran  .exit  (Ctrl-D or Ctrl-C quits)."
    ;;
esac
exec "$PROGRAM" --ini "$INI" "$@"
