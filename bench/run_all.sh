#!/bin/bash
# Runs every benchmark against one build directory and prints one table:
# figure, goal, measured, ratio (measured/goal, or the ratio of a
# comparison).  Takes about three minutes (the paced download alone lasts
# as long as 90 kB take at 9600 baud).
#
#   bench/run_all.sh BUILD_DIR [SECONDS]
#     SECONDS: the silence measured by the idle benchmarks (default 10)
#
# Builds the bench targets in BUILD_DIR; installs nothing.  The -X
# benchmark needs cs2cs (apt-get install -y proj-bin) and GNU time, the GPX
# benchmark gpsbabel (apt-get install -y gpsbabel) and GNU time, the names
# benchmark gpsbabel and taskset; without
# them their rows say "not measured".  Exits 0 when every benchmark ran,
# whether or not its goal was met; non-zero only when one could not run.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
build=${1:?usage: run_all.sh BUILD_DIR [SECONDS]}
seconds=${2:-10}
mkdir -p "$build" && build=$(cd "$build" && pwd)
logs=$(mktemp -d "${TMPDIR:-/tmp}/zentrek-bench.XXXXXX")
failed=0

echo "building in $build (logs in $logs)"
if ! { cmake -S "$source_dir" -B "$build" >"$logs/cmake.txt" 2>&1 &&
       cmake --build "$build" -j4 --target zentrek gpssim idle_wait download_bench live_bench >>"$logs/cmake.txt" 2>&1; }; then
  echo "build failed: see $logs/cmake.txt" >&2
  tail -n 20 "$logs/cmake.txt" >&2
  exit 2
fi

rows=()
row() { rows+=("$1|$2|$3|$4"); }
ratio() { awk -v m="$1" -v g="$2" 'BEGIN { if (m == "" || g == 0) print "-"; else printf "%.3f", m / g }'; }

# Processor time of a program waiting on a silent line (three modes).
echo "idle_wait ($seconds s a mode)..."
"$build/bench/idle_wait" "$seconds" >"$logs/idle_wait.txt" 2>&1
idle_status=$?
for legend in "waypoint download (-W)" "NMEA logger (-N)" "download, line hung up"; do
  share=$(grep -F "$legend" "$logs/idle_wait.txt" | sed -n 's/.* \([0-9.]*\)% of one core.*/\1/p')
  if [ -n "$share" ]; then
    note=""
    grep -F "$legend" "$logs/idle_wait.txt" | grep -q "ENDED BY ITSELF" && note=" (ended by itself)"
    row "idle CPU, $legend, silent pty" "< 1 % of a core" "$share %$note" "$(ratio "$share" 1)"
  else
    row "idle CPU, $legend, silent pty" "< 1 % of a core" "not measured" "-"
    failed=1
  fi
done
[ "$idle_status" -le 1 ] || failed=1

# The NMEA logger against the simulator's silent terminal.
echo "nmea_idle ($seconds s)..."
bash "$here/nmea_idle.sh" "$build" "$seconds" >"$logs/nmea_idle.txt" 2>&1
nmea_status=$?
share=$(sed -n 's/.*: \([0-9.]*\) % of one core.*/\1/p' "$logs/nmea_idle.txt" | head -n 1)
if [ -n "$share" ]; then
  row "idle CPU, NMEA logger (-N), gpssim silent" "< 1 % of a core" "$share %" "$(ratio "$share" 1)"
else
  row "idle CPU, NMEA logger (-N), gpssim silent" "< 1 % of a core" "not measured" "-"
  failed=1
fi
[ "$nmea_status" -le 1 ] || failed=1

# -X of 1,000,000 lines beside cs2cs.
if command -v cs2cs >/dev/null && [ -x /usr/bin/time ]; then
  echo "convert_bench..."
  if sh "$here/convert_bench.sh" "$build" >"$logs/convert.txt" 2>&1; then
    z=$(sed -n 's/^zentrek -X75: .* = \([0-9]*\) lines\/s, peak \([0-9]*\) kB (\([0-9]*\) kB.*/\1 \2 \3/p' "$logs/convert.txt")
    c=$(sed -n 's/^cs2cs: .* = \([0-9]*\) points\/s, peak \([0-9]*\) kB.*/\1 \2/p' "$logs/convert.txt")
    set -- $z $c
    if [ $# -eq 5 ]; then
      row "-X75 of 1,000,000 lines: speed" "cs2cs: $4 points/s" "$1 lines/s" "$(ratio "$1" "$4") of cs2cs"
      row "-X75: peak memory, whole file / tenth" "no growth with the file" "$2 kB / $3 kB" "$(ratio "$2" "$3")"
      row "-X75: peak memory beside cs2cs" "cs2cs: $5 kB" "$2 kB" "$(ratio "$2" "$5")"
    else
      row "-X75 of 1,000,000 lines" "beside cs2cs" "not measured (unreadable output)" "-"
      failed=1
    fi
  else
    row "-X75 of 1,000,000 lines" "beside cs2cs" "not measured (benchmark failed)" "-"
    failed=1
  fi
else
  row "-X75 of 1,000,000 lines" "beside cs2cs" "not measured (needs cs2cs: apt-get install -y proj-bin)" "-"
fi

# GPX of 10,000 and 200,000 track points through the exchange file and
# back, beside GPSBabel reading and writing the same GPX and beside a bare
# expat parse, each on one processor.
if command -v gpsbabel >/dev/null && command -v taskset >/dev/null && [ -x /usr/bin/time ]; then
  echo "gpx_bench..."
  if sh "$here/gpx_bench.sh" "$build" >"$logs/gpx.txt" 2>&1; then
    for n in 10000 200000; do
      speed=$(sed -n "s/^speed $n: .* = \([0-9.]*\) .*/\1/p" "$logs/gpx.txt")
      memory=$(sed -n "s/^memory $n: .* = \([0-9.]*\) .*/\1/p" "$logs/gpx.txt")
      reading=$(sed -n "s/^reading $n: .* = \([0-9.]*\) .*/\1/p" "$logs/gpx.txt")
      z=$(sed -n "s/^zentrek GPX -> exchange -> GPX $n: \([0-9.]*\) s.*/\1/p" "$logs/gpx.txt")
      if [ -n "$speed" ] && [ -n "$memory" ] && [ -n "$reading" ]; then
        row "GPX $n points -> exchange -> GPX: speed (one CPU)" ">= 2 times GPSBabel's" "$z s" "$speed"
        row "GPX $n points -> exchange -> GPX: peak memory" "<= 0.5 of GPSBabel's" "-" "$memory"
        row "GPX $n points -> exchange: time beside a bare expat parse" "<= 2.5" "-" "$reading"
      else
        row "GPX $n points -> exchange -> GPX" "beside GPSBabel" "not measured (unreadable output)" "-"
        failed=1
      fi
    done
  else
    row "GPX -> exchange -> GPX" "beside GPSBabel" "not measured (benchmark failed)" "-"
    failed=1
  fi
else
  row "GPX -> exchange -> GPX" "beside GPSBabel" "not measured (needs gpsbabel, taskset and GNU time)" "-"
fi

# 50,000 GPX waypoints from GPX to GPX: peak memory beside GPSBabel's.
if command -v gpsbabel >/dev/null && command -v taskset >/dev/null && [ -x /usr/bin/time ]; then
  echo "waypoint_memory_bench..."
  if sh "$here/waypoint_memory_bench.sh" "$build" >"$logs/waypoint_memory.txt" 2>&1; then
    z=$(sed -n 's/^zentrek -X100 wpts.gpx out.gpx: peak \([0-9]*\) kB.*/\1/p' "$logs/waypoint_memory.txt")
    b=$(sed -n 's/^gpsbabel -i gpx -o gpx: peak \([0-9]*\) kB.*/\1/p' "$logs/waypoint_memory.txt")
    row "-X100 of 50,000 GPX waypoints: peak memory" "<= GPSBabel's $b kB / 2" "$z kB" \
        "$(ratio "$z" "$b") of GPSBabel (goal <= 0.5)"
  else
    row "-X100 of 50,000 GPX waypoints: peak memory" "beside GPSBabel" "not measured (benchmark failed)" "-"
    failed=1
  fi
else
  row "-X100 of 50,000 GPX waypoints: peak memory" "beside GPSBabel" "not measured (needs gpsbabel, taskset, GNU time)" "-"
fi

# -X75 of 5,000 and 50,000 long-named waypoints, beside GPSBabel's unicsv.
if command -v gpsbabel >/dev/null && command -v taskset >/dev/null; then
  echo "names_bench..."
  if sh "$here/names_bench.sh" "$build" >"$logs/names.txt" 2>&1; then
    growth=$(sed -n 's/^ratio 50000 \/ 5000: \([0-9.]*\).*/\1/p' "$logs/names.txt")
    peer=$(sed -n 's/^ratio zentrek \/ gpsbabel at 50000: \([0-9.]*\).*/\1/p' "$logs/names.txt")
    big=$(sed -n 's/^zentrek -X75, 50000 long names: \([0-9.]*\) s.*/\1/p' "$logs/names.txt")
    row "-X75 of long names: 50,000 / 5,000 waypoints (one CPU)" "<= 12" "$big s at 50,000" "$growth"
    row "-X75 of 50,000 long names beside gpsbabel -o unicsv" "<= 2 times GPSBabel's" "$big s" "$peer"
  else
    row "-X75 of long names" "beside GPSBabel" "not measured (benchmark failed)" "-"
    failed=1
  fi
else
  row "-X75 of long names" "beside GPSBabel" "not measured (needs gpsbabel and taskset)" "-"
fi

# The big download unpaced beside GPSBabel's.
if command -v gpsbabel >/dev/null; then
  echo "peer_download_bench..."
  if sh "$here/peer_download_bench.sh" "$build" >"$logs/peer.txt" 2>&1; then
    z=$(sed -n 's/^zentrek -R -T -W unpaced: \([0-9.]*\) s/\1/p' "$logs/peer.txt")
    g=$(sed -n 's/^gpsbabel -w -r -t unpaced: \([0-9.]*\) s/\1/p' "$logs/peer.txt")
    row "download unpaced: wall beside gpsbabel -w -r -t" "<= 0.5 of GPSBabel's $g s" "$z s" "$(ratio "$z" "$g")"
  else
    row "download unpaced beside GPSBabel" "<= 0.5" "not measured (benchmark failed)" "-"
    failed=1
  fi
fi

# The same paced download at 9600 and after -B115200.
echo "rate_bench (about 105 s)..."
if sh "$here/rate_bench.sh" "$build" >"$logs/rate.txt" 2>&1; then
  slow=$(sed -n 's/^download paced at 9600: \([0-9.]*\) s/\1/p' "$logs/rate.txt")
  fast=$(sed -n 's/^download paced after -B115200: \([0-9.]*\) s/\1/p' "$logs/rate.txt")
  row "paced download -R -T -W: 9600 / after -B115200" ">= 8 times faster" "$slow s / $fast s" \
      "$(ratio "$slow" "$fast")"
else
  row "paced download after -B115200" ">= 8 times faster" "not measured (benchmark failed)" "-"
  failed=1
fi

# The download of the big receiver, unpaced and paced.
echo "download_bench (about 100 s)..."
if "$build/bench/download_bench" >"$logs/download.txt" 2>&1; then
  get() { sed -n "s/^RESULT $1 //p" "$logs/download.txt"; }
  packets=$(get packets)
  cpu=$(get cpu_us_per_packet)
  wall=$(get wall_us_per_packet)
  row "download -P -R -T -W, unpaced: CPU per packet ($packets packets)" "< 50 us" "$cpu us" "$(ratio "$cpu" 50)"
  row "download, unpaced: wall per packet (both programs)" "< 50 us" "$wall us ($(get unpaced_wall_s) s)" \
      "$(ratio "$wall" 50)"
  row "download paced 9600: total / wire time of the receiver's bytes" "<= 1.02" \
      "$(get paced_wall_s) s / $(get wire_s_received) s" "$(get paced_ratio_received)"
  row "download paced 9600: total / wire time of both directions" "(host bytes unpaced)" \
      "$(get paced_wall_s) s / $(get wire_s_both) s" "$(get paced_ratio_both)"
else
  row "download -P -R -T -W" "< 50 us a packet; paced within 2 %" "not measured (see $logs/download.txt)" "-"
  failed=1
fi

# Live mode: a fix's latency and CPU unpaced, the share of a core at 1 Hz,
# beside GPSBabel's realtime mode on the same fixes.
echo "live_bench (about 50 s)..."
if "$build/bench/live_bench" 10000 20 >"$logs/live.txt" 2>&1; then
  get() { sed -n "s/^RESULT $1 //p" "$logs/live.txt"; }
  row "-L: fix to sentences, 10,000 unpaced (median / 99th pct)" "beside gpsbabel -T" \
      "$(get latency_median_us) us / $(get latency_p99_us) us" "$(get latency_ratio_to_gpsbabel)"
  row "-L: CPU a fix, unpaced" "beside gpsbabel -T" "$(get cpu_us_per_fix) us" "$(get cpu_ratio_to_gpsbabel)"
  row "-L at 1 Hz: share of one core (20 s, start-up included)" "< 0.1 %" "$(get cpu_share_1hz_percent) %" \
      "$(ratio "$(get cpu_share_1hz_percent)" 0.1)"
else
  row "-L live fixes" "< 0.1 % of a core at 1 Hz" "not measured (see $logs/live.txt)" "-"
  failed=1
fi

echo
printf '%-66s | %-26s | %-34s | %s\n' "figure" "goal" "measured" "ratio"
printf '%s\n' "$(printf '%.0s-' $(seq 150))"
for r in "${rows[@]}"; do
  IFS='|' read -r figure goal measured rat <<<"$r"
  printf '%-66s | %-26s | %-34s | %s\n' "$figure" "$goal" "$measured" "$rat"
done
echo
echo "logs: $logs"
exit "$failed"
