#!/bin/sh
# Speed and memory of GPX, single-threaded, on one processor: GPX files of
# 10,000 points (a handheld's whole track log) and 200,000 track points
# (each with ele and time) taken through the exchange file and back by
# zentrek (-X100 big.gpx mid.wpt, then -X100 mid.wpt out.gpx), beside
# GPSBabel reading and writing the same GPX (gpsbabel -i gpx -f big.gpx -o
# gpx -F out2.gpx), and beside a bare expat parse of the file (a program
# with empty handlers, built here from expat_parse.c) for the reading step.
# The goals: zentrek's two runs together at least 2 times as fast as
# GPSBabel, zentrek's peak memory at most half of GPSBabel's, and the GPX
# -> exchange step at most 2.5 times the bare parse.
#
#   bench/gpx_bench.sh BUILD_DIR [ROUNDS [CPU]]
#
# Every command runs under taskset -c CPU (default: the first processor this
# shell may use), in turn, round after round; the figures are medians.
# Needs /usr/bin/time (GNU time), gpsbabel (Debian package gpsbabel), a C
# compiler and libexpat's header (libexpat1-dev).  The serial device is
# named by a path that does not exist, so no port is touched.  -X100 keeps
# the exchange file on WGS 84, the datum of GPX, so no position is shifted.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_common.sh"

build=${1:?usage: gpx_bench.sh BUILD_DIR [ROUNDS [CPU]]}
rounds=${2:-5}
cpu=${3:-$(bench_cpu)}
bench_start "$build" gpx-bench gpsbabel "apt-get install gpsbabel"
${CC:-cc} -O2 -o expat_parse "$here/expat_parse.c" -lexpat

# A walk over the Chilterns, one point a second from 2024-05-01 00:00:00
# UTC, a new segment every 10,000 points; heights in centimetres.
generate() {
  awk -v n="$1" 'BEGIN {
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
}'
}

# Elapsed microseconds and peak resident kilobytes of one command on the
# chosen processor.
measure() { bench_measure "$cpu" /dev/null "$@"; }

for points in 10000 200000; do
  generate "$points" > big.gpx
  : > rounds.txt
  round=0
  while [ "$round" -lt "$rounds" ]; do
    round=$((round + 1))
    set -- $(measure "$zentrek" -S/nonexistent/tty -X100 big.gpx mid.wpt)
    to_exchange_us=$1 to_exchange_kb=$2
    set -- $(measure "$zentrek" -S/nonexistent/tty -X100 mid.wpt out.gpx)
    to_gpx_us=$1 to_gpx_kb=$2
    set -- $(measure gpsbabel -i gpx -f big.gpx -o gpx -F out2.gpx)
    babel_us=$1 babel_kb=$2
    set -- $(measure ./expat_parse big.gpx)
    expat_us=$1
    echo "$to_exchange_us $to_exchange_kb $to_gpx_us $to_gpx_kb $babel_us $babel_kb $expat_us" >> rounds.txt
  done

  in_points=$(grep -c '<trkpt ' big.gpx || true)
  t_lines=$(grep -c '^T  ' mid.wpt || true)
  z_points=$(grep -c '<trkpt ' out.gpx || true)
  b_points=$(grep -c '<trkpt ' out2.gpx || true)
  bytes=$(wc -c < big.gpx)

  awk -v n="$in_points" -v mb="$bytes" -v tl="$t_lines" -v zp="$z_points" -v bp="$b_points" -v cpu="$cpu" '
function median(list, count,    i, j, t, sorted) {
  for (i = 1; i <= count; i++) sorted[i] = list[i];
  for (i = 2; i <= count; i++)
    for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t; }
  return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2;
}
{
  r++;
  xs[r] = $1 / 1e6; gs[r] = $3 / 1e6; zs[r] = xs[r] + gs[r]; bs[r] = $5 / 1e6; es[r] = $7 / 1e6;
  speed[r] = bs[r] / zs[r];
  reading[r] = xs[r] / es[r];
  if ($2 > xk) xk = $2;
  if ($4 > gk) gk = $4;
  if ($6 > bk) bk = $6;
}
END {
  zk = xk > gk ? xk : gk;
  printf "== %d track points with ele and time, %.1f MB; %d rounds on CPU %s, medians\n", n, mb / 1e6, r, cpu;
  printf "zentrek -X100 big.gpx mid.wpt: %.3f s, peak %d kB (%d T lines)\n", median(xs, r), xk, tl;
  printf "zentrek -X100 mid.wpt out.gpx: %.3f s, peak %d kB (%d trkpt)\n", median(gs, r), gk, zp;
  printf "zentrek GPX -> exchange -> GPX %d: %.3f s, peak %d kB\n", n, median(zs, r), zk;
  printf "gpsbabel -i gpx -o gpx %d: %.3f s, peak %d kB (%d trkpt)\n", n, median(bs, r), bk, bp;
  printf "bare expat parse: %.3f s\n", median(es, r);
  printf "speed %d: GPSBabel time / zentrek time = %.2f (goal >= 2)\n", n, median(speed, r);
  if (bk > 0) printf "memory %d: zentrek peak / GPSBabel peak = %.3f (goal <= 0.5)\n", n, zk / bk;
  printf "reading %d: GPX -> exchange time / bare expat time = %.2f (goal <= 2.5)\n", n, median(reading, r);
}
' rounds.txt
done
