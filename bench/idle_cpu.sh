#!/usr/bin/env bash
# CPU of the running program over a window of real time, whole process (all
# its threads), against `sleep` over the same window:
#
#   bench/idle_cpu.sh PROGRAM [SECONDS] [MP3]
#
# PROGRAM runs headless (the terminal is the chat room) with no audio device
# (--audio null: silent, in real time). The window opens once the main window
# has loaded. With MP3, a second instance plays that file from the start of
# the window (typed ".play", as a user would), and the figure that counts is
# the playing instance minus the idle one; `mpg123 -t` (decoding alone, as
# fast as it goes) and `mpg123 -w /dev/null` give the decoder's share for
# comparison. The MP3 should last longer than the window. Wake-ups are the
# context switches of all the threads (/proc/PID/task/*/status).
#
# Figures (linux-release, a 120 s 192 kbit/s tone, 60 s window, a shared
# 15-core machine; mpg123 -w /dev/null at 0.082% of a core):
#   75 ms writes, each slept:          0.190% of a core (2.32x), 13.6 wake-ups/s
#   500 ms writes, interruptible wait,
#   reads through a 64 KiB buffer:     0.100% of a core (1.22x),  2.0 wake-ups/s
#   idle, either way:                  0 wake-ups/s
#
# Each figure is the change of the process's own accounting over the window:
# the sum of its threads' run time from /proc/PID/task/*/schedstat (ns),
# and user + system ticks from /proc/PID/stat as a cross-check.
set -euo pipefail

program=${1:?usage: idle_cpu.sh PROGRAM [SECONDS] [MP3]}
seconds=${2:-30}
mp3=${3:-}
settle=4  # the intro is 2.5 s

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/music"
if [ -n "$mp3" ]; then ln -s "$(realpath "$mp3")" "$work/music/benchtune.mp3"; fi

# A program instance whose standard input stays open: $1 names it. Each has
# settings of its own: a second one on the same file is refused as a copy.
start_program() {
  mkfifo "$work/$1.in"
  printf '[mp3dir]\nDIR=%s\n' "$work/music" >"$work/$1.ini"
  "$program" --headless --audio null --ini "$work/$1.ini" <"$work/$1.in" >/dev/null 2>&1 &
  pids+=($!)
  exec {fd}>"$work/$1.in"
  eval "${1}_fd=$fd"
  eval "${1}_pid=$!"
}

run_ns() {  # every live thread's time on a CPU, ns
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$t" 2>/dev/null && total=$((total + ns))
  done
  echo "$total"
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wakes() {  # every live thread's context switches: each wake-up counts one
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'
}

start_program idle
if [ -n "$mp3" ]; then start_program play; fi
sleep 30000 &
sleep_pid=$!
pids+=("$sleep_pid")

sleep "$settle"
if [ -n "$mp3" ]; then
  # shellcheck disable=SC2154
  echo ".play benchtune" >&"$play_fd"
  sleep 1
fi

declare -A ns0 tk0 wk0
names=(idle sleep)
[ -n "$mp3" ] && names+=(play)
pid_of() {
  case $1 in
    idle) echo "$idle_pid" ;;
    play) echo "$play_pid" ;;
    sleep) echo "$sleep_pid" ;;
  esac
}
for n in "${names[@]}"; do
  ns0[$n]=$(run_ns "$(pid_of "$n")")
  tk0[$n]=$(ticks "$(pid_of "$n")")
  wk0[$n]=$(wakes "$(pid_of "$n")")
done
start=$(date +%s.%N)
sleep "$seconds"
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)
declare -A pct
for n in "${names[@]}"; do
  p=$(pid_of "$n")
  kill -0 "$p" 2>/dev/null || { echo "$n ended early" >&2; exit 1; }
  ns=$(($(run_ns "$p") - ns0[$n]))
  tk=$(($(ticks "$p") - tk0[$n]))
  wk=$(($(wakes "$p") - wk0[$n]))
  pct[$n]=$(awk -v ns="$ns" -v s="$start" -v e="$end" 'BEGIN {printf "%.4f", ns / 1e9 / (e - s) * 100}')
  awk -v n="$n" -v ns="$ns" -v tk="$tk" -v wk="$wk" -v s="$start" -v e="$end" 'BEGIN {
    printf "%-6s %8.2f ms run time  %5d ticks  over %.2f s: %.4f%% of a core, %.2f wake-ups/s\n",
           n, ns / 1e6, tk, e - s, ns / 1e9 / (e - s) * 100, wk / (e - s) }'
done
echo "idle program above sleep: $(awk -v a="${pct[idle]}" -v b="${pct[sleep]}" 'BEGIN {printf "%.4f", a - b}')% of a core"
if [ -n "$mp3" ]; then
  echo "playing above the idle program: $(awk -v a="${pct[play]}" -v b="${pct[idle]}" 'BEGIN {printf "%.4f", a - b}')% of a core"
  if command -v mpg123 >/dev/null; then
    # "[M:SS] Decoding of FILE finished." gives the length.
    /usr/bin/time -f 'cpu %U %S' -o "$work/mpg123.time" mpg123 -t "$mp3" >"$work/mpg123.out" 2>&1 || true
    length=$(grep -o '\[[0-9]*:[0-9]*\] Decoding' "$work/mpg123.out" | tr -d '[]' |
      awk -F'[: ]' '{print $1 * 60 + $2}')
    awk -v len="${length:-0}" '/^cpu/ {
      cpu = $2 + $3
      if (len > 0) printf "mpg123 -t, decoding all %d s of it: %.3f s of CPU, %.4f%% of a core over its length\n", len, cpu, cpu / len * 100
    }' "$work/mpg123.time"
    # The decoder writing a file as fast as it goes: the cost of decoding and
    # reading alone, to hold the playing instance's figure against. Ten runs,
    # as one takes only a few ticks.
    /usr/bin/time -f 'cpu %U %S' -o "$work/mpg123w.time" sh -c \
      'for i in 1 2 3 4 5 6 7 8 9 10; do mpg123 -q -w /dev/null "$1"; done' sh "$mp3" \
      >/dev/null 2>&1 || true
    awk -v len="${length:-0}" -v play="${pct[play]}" -v idle="${pct[idle]}" '/^cpu/ {
      cpu = ($2 + $3) / 10
      if (len > 0) {
        share = cpu / len * 100
        printf "mpg123 -w /dev/null: %.3f s of CPU a run, %.4f%% of a core over its length; playing is %.2fx that\n", cpu, share, (play - idle) / share
      }
    }' "$work/mpg123w.time"
  fi
fi
