#!/bin/sh
# Speed and memory of GPX: a GPX file of 200,000 track points (each with ele
# and time) taken through the exchange file and back by zentrek
# (-X100 big.gpx mid.wpt, then -X100 mid.wpt out.gpx), beside GPSBabel reading
# and writing the same GPX (gpsbabel -i gpx -f big.gpx -o gpx -F out2.gpx).
# The goals: zentrek's two runs together at least 4 times faster, and
# zentrek's peak memory at most half of GPSBabel's.
#
#   bench/gpx_bench.sh BUILD_DIR [POINTS [ROUNDS]]
#
# Needs /usr/bin/time (GNU time) and gpsbabel (Debian package gpsbabel).  The
# serial device is named by a path that does not exist, so no port is
# touched: the conversions need none.  -X100 keeps the exchange file on
# WGS 84, the datum of GPX, so no position is shifted on the way.
set -eu

build=${1:?usage: gpx_bench.sh BUILD_DIR [POINTS [ROUNDS]]}
points=${2:-200000}
rounds=${3:-5}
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

# Elapsed seconds (from the clock's nanoseconds) and peak resident
# kilobytes (GNU time's) of one command.
measure() {
  started=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time.txt" "$@" >/dev/null 2>&1 </dev/null ||
    { echo "failed: $*" >&2; exit 1; }
  ended=$(date +%s%N)
  echo "$(( (ended - started) / 1000 )) $(tail -n 1 "$work/time.txt")"
}

# The three commands in turn, round after round, so that a machine whose
# speed drifts slows both programs alike; the figures are the medians over
# the rounds, the speed ratio the median of each round's own ratio.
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
  echo "$to_exchange_us $to_exchange_kb $to_gpx_us $to_gpx_kb $babel_us $babel_kb" >> rounds.txt
done

in_points=$(grep -c '<trkpt ' big.gpx || true)
t_lines=$(grep -c '^T  ' mid.wpt || true)
z_points=$(grep -c '<trkpt ' out.gpx || true)
b_points=$(grep -c '<trkpt ' out2.gpx || true)
bytes=$(wc -c < big.gpx)

awk -v n="$in_points" -v mb="$bytes" -v tl="$t_lines" -v zp="$z_points" -v bp="$b_points" '
function median(list, count,    i, j, t, sorted) {
  for (i = 1; i <= count; i++) sorted[i] = list[i];
  for (i = 2; i <= count; i++)
    for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t; }
  return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2;
}
{
  r++;
  xs[r] = $1 / 1e6; gs[r] = $3 / 1e6; zs[r] = xs[r] + gs[r]; bs[r] = $5 / 1e6;
  ratio[r] = bs[r] / zs[r];
  if ($2 > xk) xk = $2;
  if ($4 > gk) gk = $4;
  if ($6 > bk) bk = $6;
}
END {
  zk = xk > gk ? xk : gk;
  printf "input: %d track points with ele and time, %.1f MB; %d rounds, medians\n", n, mb / 1e6, r;
  printf "zentrek -X100 big.gpx mid.wpt: %.3f s, peak %d kB (%d T lines)\n", median(xs, r), xk, tl;
  printf "zentrek -X100 mid.wpt out.gpx:    %.3f s, peak %d kB (%d trkpt)\n", median(gs, r), gk, zp;
  printf "zentrek GPX -> exchange -> GPX: %.3f s, peak %d kB\n", median(zs, r), zk;
  printf "gpsbabel -i gpx -o gpx:        %.3f s, peak %d kB (%d trkpt)\n", median(bs, r), bk, bp;
  printf "speed: GPSBabel time / zentrek time = %.2f (goal >= 4; rounds from %.2f to %.2f)\n", median(ratio, r),
         ratio_min(ratio, r), ratio_max(ratio, r);
  if (bk > 0) printf "memory: zentrek peak / GPSBabel peak = %.3f (goal <= 0.5)\n", zk / bk;
}
function ratio_min(list, count,    i, m) { m = list[1]; for (i = 2; i <= count; i++) if (list[i] < m) m = list[i]; return m; }
function ratio_max(list, count,    i, m) { m = list[1]; for (i = 2; i <= count; i++) if (list[i] > m) m = list[i]; return m; }
' rounds.txt
