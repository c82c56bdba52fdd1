# The start-up and the timing that the benchmarks share; each sources it
# after `set -eu`:  . "$(dirname "$0")/bench_common.sh"
#
#   bench_start BUILD_DIR NAME PEER HINT
#                                 sets $zentrek to the program built in BUILD_DIR,
#                                 makes sure of taskset, GNU time and the peer
#                                 program PEER (HINT: how to install it; status 2
#                                 when one is missing), and goes to a scratch
#                                 folder $work named after NAME, removed at exit
#   bench_cpu                     prints the first processor this shell may use
#   bench_measure CPU OUT CMD...  runs CMD on processor CPU, its standard output
#                                 to OUT, and prints "MICROSECONDS PEAK_KB": the
#                                 elapsed time by the clock's nanoseconds and the
#                                 peak resident memory by GNU time; a failing
#                                 CMD ends the benchmark

bench_zentrek() {
  zentrek=$(cd "$1" && pwd)/src/zentrek
  [ -x "$zentrek" ] || zentrek=$(cd "$1" && pwd)/zentrek
  [ -x "$zentrek" ] || { echo "no zentrek in $1" >&2; exit 2; }
}

bench_needs() {
  command -v "$1" >/dev/null || { echo "$1 not found ($2)" >&2; exit 2; }
}

bench_cpu() {
  taskset -pc $$ | sed 's/.*: *//; s/[,-].*//'
}

bench_start() {
  bench_zentrek "$1"
  bench_needs taskset "apt-get install util-linux"
  bench_needs /usr/bin/time "apt-get install time"
  bench_needs "$3" "$4"
  work=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

bench_measure() {
  bench_on=$1 bench_out=$2
  shift 2
  bench_started=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time.txt" taskset -c "$bench_on" "$@" > "$bench_out" 2>/dev/null </dev/null ||
    { echo "failed: $*" >&2; exit 1; }
  bench_ended=$(date +%s%N)
  echo "$(( (bench_ended - bench_started) / 1000 )) $(tail -n 1 "$work/time.txt")"
}
