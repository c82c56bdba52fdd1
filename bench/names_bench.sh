#!/bin/sh
# Speed of the names of -X: GPX files of 5,000 and 50,000 waypoints, each
# with a name longer than the exchange file's 6-character identifier and
# all of them alike in their first characters ("TRIG POINT 000001", ...),
# so that every name shortens to the same identifier and needs a number of
# its own; zentrek -X75 writes them as an exchange file on datum 75, beside
# GPSBabel reading the same GPX and writing it as unicsv
# (gpsbabel -i gpx -f in.gpx -o unicsv -F out.csv).  Both programs run on
# one processor (taskset -c CPU), in turn, round after round; the figures
# are the medians over the rounds.  The goals: the 50,000-waypoint run
# takes at most 12 times the 5,000-waypoint run (time that grows in
# proportion to the names), and at most 2 times GPSBabel's on the same file.
#
#   bench/names_bench.sh BUILD_DIR [ROUNDS [CPU]]
#
# Needs gpsbabel (Debian package gpsbabel), taskset (util-linux) and
# /usr/bin/time (GNU time).  The
# serial device is named by a path that does not exist, so no port is
# touched: the conversion needs none.
set -eu
. "$(dirname "$0")/bench_common.sh"

build=${1:?usage: names_bench.sh BUILD_DIR [ROUNDS [CPU]]}
rounds=${2:-5}
cpu=${3:-$(bench_cpu)}
bench_start "$build" names-bench gpsbabel "apt-get install gpsbabel"

# Waypoints over the Chilterns, each with a long name, a time and a comment.
generate() {
  awk -v n="$1" 'BEGIN {
    srand(5);
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    print "<gpx version=\"1.1\" creator=\"names_bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">";
    for (i = 1; i <= n; i++) {
      printf "  <wpt lat=\"%.9f\" lon=\"%.9f\">\n", 51.4 + 0.4 * rand(), -1.2 + 0.8 * rand();
      print "    <time>2024-05-01T12:00:00Z</time>";
      printf "    <name>TRIG POINT %06d</name>\n", i;
      print "    <cmt>ON THE RIDGE</cmt>";
      print "  </wpt>";
    }
    print "</gpx>";
  }' > "$2"
}
generate 5000 small.gpx
generate 50000 big.gpx

# Elapsed microseconds of one command on the one processor.
measure() {
  set -- $(bench_measure "$cpu" /dev/null "$@")
  echo "$1"
}

: > rounds.txt
round=0
while [ "$round" -lt "$rounds" ]; do
  round=$((round + 1))
  small=$(measure "$zentrek" -S/nonexistent/tty -X75 small.gpx small.wpt)
  big=$(measure "$zentrek" -S/nonexistent/tty -X75 big.gpx big.wpt)
  babel=$(measure gpsbabel -i gpx -f big.gpx -o unicsv -F big.csv)
  echo "$small $big $babel" >> rounds.txt
done

# Every identifier of the 50,000 written is its own.
written=$(grep -c '^W  ' big.wpt || true)
distinct=$(grep '^W  ' big.wpt | cut -c4-9 | sort -u | wc -l)

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
small_us=$(cut -d' ' -f1 rounds.txt | median)
big_us=$(cut -d' ' -f2 rounds.txt | median)
babel_us=$(cut -d' ' -f3 rounds.txt | median)

awk -v s="$small_us" -v b="$big_us" -v g="$babel_us" -v w="$written" -v d="$distinct" -v c="$cpu" -v r="$rounds" 'BEGIN {
  printf "on processor %s, medians of %d rounds\n", c, r;
  printf "zentrek -X75, 5000 long names:  %.3f s\n", s / 1e6;
  printf "zentrek -X75, 50000 long names: %.3f s (%d W lines, %d identifiers)\n", b / 1e6, w, d;
  printf "gpsbabel -i gpx -o unicsv, 50000: %.3f s\n", g / 1e6;
  printf "ratio 50000 / 5000: %.2f (goal <= 12)\n", b / s;
  printf "ratio zentrek / gpsbabel at 50000: %.2f (goal <= 2)\n", b / g;
}'
