#!/usr/bin/env bash
# tools/start-linux.sh says where the program will run, as the program itself
# decides it: a stand-in program records the arguments it was given.
set -euo pipefail
START=$1
SCRATCH=${ZOLVA_TEST_TMP:?ZOLVA_TEST_TMP is not set}/start_script
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH/app"
cat >"$SCRATCH/app/zolva-mp3-divo" <<'PROGRAM'
#!/bin/sh
echo "program: $*"
PROGRAM
chmod +x "$SCRATCH/app/zolva-mp3-divo"

failed=0
check() {  # check DISPLAY EXPECTED-FIRST-LINE ARGS...
  local display=$1 expected=$2
  shift 2
  local out first
  out=$(DISPLAY=$display ZOLVA_BUILD_DIR=$SCRATCH "$START" "$@")
  first=${out%%$'\n'*}
  if [ "$first" != "$expected" ]; then
    echo "FAIL: DISPLAY='$display' $*: got '$first', expected '$expected'"
    failed=1
  fi
}
windows="Zolva MP3 D-Ivo: starting in windows (chat room window + the program's windows)."
terminal="Zolva MP3 D-Ivo: starting in the terminal, which is the chat room."
ini="$SCRATCH/demo-mp3/mp3.ini"
check :9 "$windows"
check "" "$terminal"
check :9 "$terminal" --headless
check :9 "$terminal" --audio null --headless
# A trace or a report on standard output stays clean.
check :9 "program: --ini $ini --script x" --script x
check "" "program: --ini $ini --diagnose" --diagnose
check :9 "program: --ini $ini --help" --help

second=$(DISPLAY= ZOLVA_BUILD_DIR=$SCRATCH "$START" --screen-name Иван)
second=$(sed -n 2p <<<"$second")
case "$second" in
  "Type chat lines as Иван,"*) ;;
  *) echo "FAIL: the hint names '$second'"; failed=1 ;;
esac
[ -f "$SCRATCH/demo-mp3/Zolva Theme.mp3" ] || { echo "FAIL: no demo folder"; failed=1; }
exit $failed
