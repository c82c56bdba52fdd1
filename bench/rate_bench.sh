#!/bin/sh
# The big receiver's download (-R -T -W: 500 waypoints, 20 routes of 30,
# 1000 track points) paced as a real line is, once at 9600 baud and once
# after -B115200 on a unit that takes the rate; the second should take at
# most an eighth of the first.  Both runs write the same file.
#
#   bench/rate_bench.sh BUILD_DIR
set -eu
build=${1:?usage: rate_bench.sh BUILD_DIR}
sim="$build/tools/gpssim/gpssim"
zentrek="$build/src/zentrek"
work=$(mktemp -d "${TMPDIR:-/tmp}/zentrek-rate.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() { date +%s.%N; }

start=$(seconds)
"$sim" --generate big --pace --rate-change accept -- "$zentrek" -S{pty} -R -T -W slow.wpt </dev/null >/dev/null 2>slow.err
middle=$(seconds)
"$sim" --generate big --pace --rate-change accept -- "$zentrek" -S{pty} -B115200 -R -T -W fast.wpt </dev/null >/dev/null 2>fast.err
end=$(seconds)

cmp -s slow.wpt fast.wpt || { echo "the two downloads differ" >&2; exit 1; }
awk -v a="$start" -v b="$middle" -v c="$end" 'BEGIN {
  slow = b - a; fast = c - b
  printf "download paced at 9600: %.2f s\n", slow
  printf "download paced after -B115200: %.2f s\n", fast
  printf "speed-up: %.2f (goal >= 8)\n", slow / fast
}'
