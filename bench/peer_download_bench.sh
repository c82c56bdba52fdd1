#!/bin/sh
# The big receiver's download (500 waypoints, 20 routes of 30, 1000 track
# points) from the simulator unpaced, by zentrek (-R -T -W) and by GPSBabel
# (-w -r -t -i garmin), five runs each, taking turns; the best wall time of
# each and their ratio (goal: zentrek at most half of GPSBabel's).  The
# unit is played as a GPS 12 (classic records), which answers GPSBabel's
# position and clock requests.
#
#   bench/peer_download_bench.sh BUILD_DIR
set -eu
build=${1:?usage: peer_download_bench.sh BUILD_DIR}
sim="$build/tools/gpssim/gpssim"
zentrek="$build/src/zentrek"
command -v gpsbabel >/dev/null || { echo "needs gpsbabel (apt-get install -y gpsbabel)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zentrek-peer.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() { date +%s.%N; }
best_z=999 best_g=999
for run in 1 2 3 4 5; do
  a=$(seconds)
  "$sim" --generate big --profile gps12 -- "$zentrek" -S{pty} -R -T -W z.wpt </dev/null >/dev/null 2>&1
  b=$(seconds)
  "$sim" --generate big --profile gps12 -- gpsbabel -w -r -t -i garmin -f {pty} -o gpx -F g.gpx </dev/null >/dev/null 2>&1
  c=$(seconds)
  best_z=$(awk -v a="$a" -v b="$b" -v m="$best_z" 'BEGIN { t = b - a; print (t < m ? t : m) }')
  best_g=$(awk -v b="$b" -v c="$c" -v m="$best_g" 'BEGIN { t = c - b; print (t < m ? t : m) }')
done
[ "$(grep -c '^W' z.wpt)" -gt 0 ] && [ "$(grep -c '<wpt' g.gpx)" -gt 0 ] || { echo "a download came back empty" >&2; exit 1; }
awk -v z="$best_z" -v g="$best_g" 'BEGIN {
  printf "zentrek -R -T -W unpaced: %.3f s\n", z
  printf "gpsbabel -w -r -t unpaced: %.3f s\n", g
  printf "ratio: %.3f (goal <= 0.5)\n", z / g
}'
