#!/bin/sh
# Peak memory of many waypoints: a GPX file of 50,000 waypoints as a map
# program writes them (ele, time, name, cmt, desc, sym; every fourth with a
# link, every third with a type) taken from GPX to GPX by
# zentrek (-X100 wpts.gpx out.gpx), beside GPSBabel reading and writing the
# same file (gpsbabel -i gpx -f wpts.gpx -o gpx -F out2.gpx), in one run,
# each on one CPU (taskset -c 0).  The goal: zentrek's peak resident memory
# at most half of GPSBabel's.
#
#   bench/waypoint_memory_bench.sh BUILD_DIR [WAYPOINTS]
#
# Needs /usr/bin/time (GNU time), taskset and gpsbabel (Debian package
# gpsbabel).  The serial device is named by a path that does not exist, so
# no port is touched.
set -eu
. "$(dirname "$0")/bench_common.sh"

build=${1:?usage: waypoint_memory_bench.sh BUILD_DIR [WAYPOINTS]}
count=${2:-50000}
bench_start "$build" waypoint-memory gpsbabel "apt-get install gpsbabel"

# Waypoints scattered over the Chilterns, one a second from 2024-05-01.
awk -v n="$count" 'BEGIN {
  srand(7);
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  print "<gpx version=\"1.1\" creator=\"waypoint_memory_bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">";
  for (i = 0; i < n; i++) {
    printf "  <wpt lat=\"%.6f\" lon=\"%.6f\">\n", 51 + rand(), -1 + rand();
    printf "    <ele>%.1f</ele>\n", 100 * rand();
    printf "    <time>2024-05-01T%02d:%02d:%02dZ</time>\n", int(i / 3600) % 24, int(i / 60) % 60, i % 60;
    printf "    <name>WP%06d</name>\n", i;
    printf "    <cmt>Waypoint number %d</cmt>\n", i;
    printf "    <desc>Survey point %d of the Chiltern walks</desc>\n", i;
    if (i % 4 == 0) printf "    <link href=\"https://example.org/wp/%d\"><text>WP%06d</text></link>\n", i, i;
    print "    <sym>Flag, Blue</sym>";
    if (i % 3 == 0) print "    <type>Survey</type>";
    print "  </wpt>";
  }
  print "</gpx>";
}' > wpts.gpx

# Peak resident kilobytes of one command on processor 0.
peak_kb() {
  set -- $(bench_measure 0 /dev/null "$@")
  echo "$2"
}

z=$(peak_kb "$zentrek" -S/nonexistent/tty -X100 wpts.gpx out.gpx)
b=$(peak_kb gpsbabel -i gpx -f wpts.gpx -o gpx -F out2.gpx)
zw=$(grep -c '<wpt ' out.gpx || true)
bw=$(grep -c '<wpt ' out2.gpx || true)

echo "input: $count waypoints, $(wc -c < wpts.gpx) bytes"
echo "zentrek -X100 wpts.gpx out.gpx: peak $z kB ($zw wpt)"
echo "gpsbabel -i gpx -o gpx: peak $b kB ($bw wpt)"
awk -v z="$z" -v b="$b" -v n="$count" 'BEGIN {
  printf "memory: zentrek peak / GPSBabel peak = %.3f (goal <= 0.5); %.0f bytes a waypoint beside %.0f\n", z / b,
         z * 1024 / n, b * 1024 / n;
}'
