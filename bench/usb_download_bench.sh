#!/bin/sh
# The big fixture's download (500 waypoints, 20 routes of 30, 1000 track
# points) over the emulated USB unit (tools/usbsim, the real libusb under
# umockdev's preload), by zentrek (-Susb: -R -T -W) and by GPSBabel
# (-w -r -t -i garmin -f usb:), five runs each, taking turns, on one CPU;
# the best wall time and the processor time (user + system, of the unit's
# emulation and the program together) of each, and their ratios.  The
# unit keeps the big fixture's classic records and capability array, and
# answers GPSBabel's position and clock requests.  Under the preload libusb's waits poll the
# emulated device without rest, so the processor times are those of the
# emulation more than of either program; the ratio is what compares.
#
#   bench/usb_download_bench.sh BUILD_DIR [CPU]
set -eu
build=${1:?usage: usb_download_bench.sh BUILD_DIR [CPU]}
build=$(cd "$build" && pwd)
cpu=${2:-1}
unit="$build/tools/usbsim/usbsim"
zentrek="$build/src/zentrek"
[ -x "$unit" ] || { echo "needs usbsim (built with libusb-1.0-0-dev and libumockdev-dev)" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "needs gpsbabel (apt-get install -y gpsbabel)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install -y time)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zentrek-usb.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

best() { awk -v t="$1" -v m="$2" 'BEGIN { print (t < m ? t : m) }'; }
wall_z=999 wall_g=999 cpu_z=999 cpu_g=999
for run in 1 2 3 4 5; do
  taskset -c "$cpu" /usr/bin/time -f "%e %U %S" -o z.time \
    "$unit" --generate big -- "$zentrek" -Susb: -R -T -W z.wpt </dev/null >/dev/null 2>&1
  taskset -c "$cpu" /usr/bin/time -f "%e %U %S" -o g.time \
    "$unit" --generate big -- gpsbabel -w -r -t -i garmin -f usb: -o gpx -F g.gpx </dev/null >/dev/null 2>&1
  wall_z=$(best "$(awk '{ print $1 }' z.time)" "$wall_z")
  wall_g=$(best "$(awk '{ print $1 }' g.time)" "$wall_g")
  cpu_z=$(best "$(awk '{ print $2 + $3 }' z.time)" "$cpu_z")
  cpu_g=$(best "$(awk '{ print $2 + $3 }' g.time)" "$cpu_g")
done
[ "$(grep -c '^W' z.wpt)" -gt 0 ] && [ "$(grep -c '<wpt' g.gpx)" -gt 0 ] || { echo "a download came back empty" >&2; exit 1; }
awk -v wz="$wall_z" -v wg="$wall_g" -v cz="$cpu_z" -v cg="$cpu_g" 'BEGIN {
  printf "zentrek -Susb: -R -T -W: wall %.3f s, cpu %.3f s\n", wz, cz
  printf "gpsbabel -f usb: -w -r -t: wall %.3f s, cpu %.3f s\n", wg, cg
  printf "ratio zentrek/gpsbabel: wall %.3f, cpu %.3f\n", (wg > 0 ? wz / wg : 0), (cg > 0 ? cz / cg : 0)
}'
