#!/bin/sh
# Speed and memory of -X: an exchange file of 1,000,000 W and T lines on
# WGS 84 rewritten on datum 75 ("Ord Srvy Grt Britn"), beside PROJ's cs2cs
# converting the same positions with the equivalent geocentric translation
# (WGS 84 to Airy 1830, +towgs84=375,-111,431).  A run on a tenth of the
# file shows whether the peak memory grows with the file.
#
#   bench/convert_bench.sh BUILD_DIR [LINES [CPU]]
#
# Both programs run under taskset -c CPU (default: the first processor this
# shell may use).
# Needs /usr/bin/time (GNU time) and cs2cs (Debian package proj-bin).  The
# serial device is named by a path that does not exist, so no port is
# touched: the conversion needs none.
set -eu
. "$(dirname "$0")/bench_common.sh"

build=${1:?usage: convert_bench.sh BUILD_DIR [LINES [CPU]]}
lines=${2:-1000000}
cpu=${3:-$(bench_cpu)}
bench_start "$build" convert-bench cs2cs "apt-get install proj-bin"

# Positions spread over Britain, alternately a W and a T line; the same
# positions as "longitude latitude" in decimal degrees for cs2cs.
generate() {
  awk -v n="$1" -v ex="$2" -v pts="$3" 'BEGIN {
    srand(7);
    print "" > ex;
    print "D  100\tWGS 84" > ex;
    for (i = 0; i < n; i++) {
      lat = 50 + 8 * rand(); lon = -6 + 7.5 * rand();
      ld = int(lat); lm = (lat - ld) * 60;
      h = lon < 0 ? "W" : "E"; a = lon < 0 ? -lon : lon;
      od = int(a); om = (a - od) * 60;
      c = sprintf("N%02d %07.4f %s%03d %07.4f", ld, lm, h, od, om);
      if (i % 2 == 0)
        printf "W  WP%04d %s Wed Feb 05 14:03:09 1997 BENCHMARK POINT\n", i % 10000, c > ex;
      else
        printf "T  %s Wed Feb 05 14:03:09 1997\n", c > ex;
      printf "%.7f %.7f\n", lon, lat > pts;
    }
  }'
}

# Elapsed seconds and peak resident kilobytes of one command, whose standard
# output goes to the file named first.
measure() {
  set -- $(bench_measure "$cpu" "$@")
  awk -v us="$1" -v kb="$2" 'BEGIN { printf "%.3f %d\n", us / 1e6, kb }'
}

generate "$lines" big.txt big.pts
generate $((lines / 10)) small.txt small.pts

set -- $(measure /dev/null "$zentrek" -S/nonexistent/tty -X75 big.txt big.out)
z_seconds=$1 z_kb=$2
set -- $(measure /dev/null "$zentrek" -S/nonexistent/tty -X75 small.txt small.out)
z_small_kb=$2
set -- $(measure big.cs2cs cs2cs -f %.7f +proj=longlat +datum=WGS84 +to +proj=longlat +ellps=airy \
           +towgs84=375,-111,431 big.pts)
c_seconds=$1 c_kb=$2

converted=$(grep -c '^[WT]  ' big.out || true)
points=$(wc -l < big.cs2cs)

awk -v n="$lines" -v conv="$converted" -v zs="$z_seconds" -v zk="$z_kb" -v zsk="$z_small_kb" \
    -v p="$points" -v cs="$c_seconds" -v ck="$c_kb" 'BEGIN {
  zr = zs > 0 ? n / zs : 0; cr = cs > 0 ? p / cs : 0;
  printf "zentrek -X75: %d lines (%d rewritten) in %.2f s = %.0f lines/s, peak %d kB (%d kB for a tenth of the file)\n", n, conv, zs, zr, zk, zsk;
  printf "cs2cs:        %d points in %.2f s = %.0f points/s, peak %d kB\n", p, cs, cr, ck;
  if (cr > 0) printf "ratio zentrek/cs2cs: %.2f\n", zr / cr;
}'
