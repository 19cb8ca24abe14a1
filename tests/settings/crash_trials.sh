#!/bin/sh
# Kills a program with SIGKILL while it stores settings, again and again,
# and checks after each kill that mp3.ini is whole, that no setting was lost
# and that at most one temporary file (mp3.ini.tmp) is left.
#   crash_trials.sh TRIALS DIR COMMAND [ARG...]
# COMMAND runs in DIR and writes mp3.ini there: the program
#   crash_trials.sh 200 /tmp/t zolva-mp3-divo --ini mp3.ini --script script --virtual-clock
# (DIR/script, made here, says ".trig" 400 times), or the plain writer
#   crash_trials.sh 20 /tmp/t cmake/wine-run.sh PREFIX settings_crash_writer.exe mp3.ini
# CRASH_DELAY_BASE (seconds, default 0) is added to each kill's moment, for a
# COMMAND slow to start (Wine takes a second or two).
# Prints one summary line; exit 1 when any trial found a fault.
set -u
trials=$1
dir=$2
shift 2
mkdir -p "$dir"
ini="$dir/mp3.ini"
printf '[mp3dir]\r\nDIR=keep\r\n\r\n[commandtrig]\r\nTRIG=start\r\n' > "$ini"
{
  echo "+3"
  i=0
  while [ $i -lt 400 ]; do
    echo "ZolvaUser: .trig value$i"
    echo "+0.1"
    i=$((i + 1))
  done
} > "$dir/script"

corrupt=0 lost=0 extra_temps=0 temps_left=0 trial=0
while [ "$trial" -lt "$trials" ]; do
  (cd "$dir" && exec "$@" >/dev/null 2>&1) &
  pid=$!
  # A kill at a different moment each time: 5 to 300 ms into the run.
  sleep "${CRASH_DELAY_BASE:-0}"
  sleep "0.$(printf '%03d' $(( (trial * 37) % 296 + 5 )))"
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  content=$(tr -d '\r' < "$ini" 2>/dev/null)
  # Whole: the five lines, the trigger an old or a new value and nothing else.
  whole=$(printf '%s\n' "$content" | awk '
    NR == 1 && $0 == "[mp3dir]" || NR == 2 && $0 == "DIR=keep" || NR == 3 && $0 == "" ||
    NR == 4 && $0 == "[commandtrig]" || NR == 5 && $0 ~ /^TRIG=(start|value[0-9]+)$/ { ok++ }
    END { print (NR == 5 && ok == 5) ? "yes" : "no" }')
  [ "$whole" = yes ] || corrupt=$((corrupt + 1))
  echo "$content" | grep -q "^DIR=keep\$" || lost=$((lost + 1))
  temps=$(find "$dir" -maxdepth 1 -name '*mp3.ini*' ! -name mp3.ini | wc -l)
  [ "$temps" -gt 1 ] && extra_temps=$((extra_temps + 1))
  [ "$temps" -eq 1 ] && temps_left=$((temps_left + 1))
  trial=$((trial + 1))
done
echo "trials=$trials corrupt=$corrupt lost=$lost last_value=$(echo "$content" | sed -n 's/^TRIG=//p')" \
     "left_one_temp=$temps_left left_more_than_one=$extra_temps"
[ $corrupt -eq 0 ] && [ $lost -eq 0 ] && [ $extra_temps -eq 0 ]
