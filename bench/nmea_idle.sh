#!/bin/bash
# CPU used by the NMEA logger (zentrek -N) on a silent line.
#
# The line is the pseudo-terminal of the receiver simulator in its Garmin
# mode, which never speaks unless spoken to, and the logger never speaks:
# nobody writes to the line.  Standard input is a pipe that stays open and
# silent until the end, when one byte (the key) ends the logger.
#
# usage: bench/nmea_idle.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  the CMake build directory (default: build)
#   SECONDS    length of the measured silence (default: 10)
# Prints the share of one core used and the operator prompts seen; exits 1
# when the share is 1 % or more.
set -u

build=${1:-build}
seconds=${2:-10}
zentrek=$(cd "$build" && pwd)/src/zentrek
gpssim=$(cd "$build" && pwd)/tools/gpssim/gpssim
for program in "$zentrek" "$gpssim"; do
  [ -x "$program" ] || { echo "not built: $program" >&2; exit 2; }
done

work=$(mktemp -d)
cleanup() {
  [ -n "${zpid:-}" ] && kill "$zpid" 2>/dev/null
  [ -n "${spid:-}" ] && kill "$spid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 2

"$gpssim" >sim.out 2>sim.err &
spid=$!
for _ in $(seq 100); do
  [ -s sim.out ] && break
  sleep 0.05
done
pty=$(head -n 1 sim.out)
[ -n "$pty" ] || { echo "the simulator gave no terminal" >&2; cat sim.err >&2; exit 2; }

mkfifo keys
"$zentrek" -N -S"$pty" <keys >screen.txt 2>error.txt &
zpid=$!
exec 3>keys
sleep 0.5

ticks() { awk '{print $14 + $15}' "/proc/$zpid/stat"; }
now() { date +%s.%N; }
t0=$(ticks); w0=$(now)
sleep "$seconds"
t1=$(ticks); w1=$(now)
hz=$(getconf CLK_TCK)

printf k >&3
exec 3>&-
wait "$zpid"
status=$?
zpid=

share=$(awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$w0" -v b="$w1" \
  'BEGIN { printf "%.2f", t * 100 / hz / (b - a) }')
prompts=$(grep -c 'Make sure GPS is turned on' error.txt)
echo "zentrek -N on a silent line for $seconds s: $share % of one core" \
  "($((t1 - t0)) ticks of 1/$hz s), $prompts operator prompts, exit status $status"
awk -v s="$share" 'BEGIN { exit !(s < 1.0) }' || { echo "goal missed: under 1 % of a core" >&2; exit 1; }
