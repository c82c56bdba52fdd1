#!/usr/bin/env bash
# Processor time used while the program waits on a silent line: builds the
# bench program and runs it (default 10 seconds per mode).
#   bench/idle_wait.sh [build-directory] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-10}"
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j --target idle_wait >/dev/null
"$build/bench/idle_wait" "$seconds"
