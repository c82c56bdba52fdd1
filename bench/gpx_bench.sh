#!/bin/sh
# Speed and memory of GPX: a GPX file of 200,000 track points (each with ele
# and time) taken through the exchange file and back by zentrek
# (-X100 big.gpx mid.wpt, then -X100 mid.wpt out.gpx), beside GPSBabel reading
# and writing the same GPX (gpsbabel -i gpx -f big.gpx -o gpx -F out2.gpx).
# The goals: zentrek's two runs together at least 4 times faster, and
# zentrek's peak memory at most half of GPSBabel's.
#
#   bench/gpx_bench.sh BUILD_DIR [POINTS]
#
# Needs /usr/bin/time (GNU time) and gpsbabel (Debian package gpsbabel).  The
# serial device is named by a path that does not exist, so no port is
# touched: the conversions need none.  -X100 keeps the exchange file on
# WGS 84, the datum of GPX, so no position is shifted on the way.
set -eu

build=${1:?usage: gpx_bench.sh BUILD_DIR [POINTS]}
points=${2:-200000}
zentrek=$(cd "$build" && pwd)/src/zentrek
[ -x "$zentrek" ] || zentrek=$(cd "$build" && pwd)/zentrek
[ -x "$zentrek" ] || { echo "no zentrek in $build" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel not found (apt-get install gpsbabel)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/gpx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A walk over the Chilterns, one point a second from 2024-05-01 00:00:00 UTC,
# a new segment every 10,000 points; heights in centimetres.
awk -v n="$points" 'BEGIN {
  srand(11);
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  print "<gpx version=\"1.1\" creator=\"gpx_bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">";
  print "  <trk>";
  print "    <name>BENCH WALK</name>";
  lat = 51.6; lon = -0.9; ele = 120;
  for (i = 0; i < n; i++) {
    if (i % 10000 == 0) {
      if (i > 0) print "    </trkseg>";
      print "    <trkseg>";
    }
    lat += (rand() - 0.5) * 0.0002; lon += (rand() - 0.5) * 0.0003;
    ele += (rand() - 0.5) * 2;
    day = 1 + int(i / 86400); s = i % 86400;
    printf "      <trkpt lat=\"%.9f\" lon=\"%.9f\">\n", lat, lon;
    printf "        <ele>%.2f</ele>\n", ele;
    printf "        <time>2024-05-%02dT%02d:%02d:%02dZ</time>\n", day, int(s / 3600), int(s / 60) % 60, s % 60;
    print "      </trkpt>";
  }
  print "    </trkseg>";
  print "  </trk>";
  print "</gpx>";
}' > big.gpx

# Elapsed seconds and peak resident kilobytes of one command.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 </dev/null ||
    { echo "failed: $*" >&2; exit 1; }
  tail -n 1 "$work/time.txt"
}

set -- $(measure "$zentrek" -S/nonexistent/tty -X100 big.gpx mid.wpt)
to_exchange_s=$1 to_exchange_kb=$2
set -- $(measure "$zentrek" -S/nonexistent/tty -X100 mid.wpt out.gpx)
to_gpx_s=$1 to_gpx_kb=$2
set -- $(measure gpsbabel -i gpx -f big.gpx -o gpx -F out2.gpx)
babel_s=$1 babel_kb=$2

in_points=$(grep -c '<trkpt ' big.gpx || true)
t_lines=$(grep -c '^T  ' mid.wpt || true)
z_points=$(grep -c '<trkpt ' out.gpx || true)
b_points=$(grep -c '<trkpt ' out2.gpx || true)
bytes=$(wc -c < big.gpx)

awk -v n="$in_points" -v mb="$bytes" -v tl="$t_lines" -v zp="$z_points" -v bp="$b_points" \
    -v xs="$to_exchange_s" -v xk="$to_exchange_kb" -v gs="$to_gpx_s" -v gk="$to_gpx_kb" \
    -v bs="$babel_s" -v bk="$babel_kb" 'BEGIN {
  zs = xs + gs; zk = xk > gk ? xk : gk;
  printf "input: %d track points with ele and time, %.1f MB\n", n, mb / 1e6;
  printf "zentrek -X100 big.gpx mid.wpt: %.2f s, peak %d kB (%d T lines)\n", xs, xk, tl;
  printf "zentrek -X100 mid.wpt out.gpx:    %.2f s, peak %d kB (%d trkpt)\n", gs, gk, zp;
  printf "zentrek GPX -> exchange -> GPX: %.2f s, peak %d kB\n", zs, zk;
  printf "gpsbabel -i gpx -o gpx:        %.2f s, peak %d kB (%d trkpt)\n", bs, bk, bp;
  if (zs > 0) printf "speed: GPSBabel time / zentrek time = %.2f (goal >= 4)\n", bs / zs;
  if (bk > 0) printf "memory: zentrek peak / GPSBabel peak = %.3f (goal <= 0.5)\n", zk / bk;
}'
