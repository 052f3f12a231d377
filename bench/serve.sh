#!/usr/bin/env bash
# The load on kest serve over the largest data file the format allows: 32
# clients planning routes between random stations for 10 seconds, five
# rounds of it against one server (requests per second, the 50th and 99th
# percentile, the server's time on a core and waiting for one; goal: 99th
# under 10 ms, no error, no growth of memory after the second round, when
# the heaps have their working size), then 10,000 malformed requests
# (random bytes, huge headers and lines, bad UTF-8, other methods and hosts,
# slow clients), each of which must get a 4xx or a closed connection, the
# server answering after them.
#
#   bench/serve.sh [BUILD_DIR]      (make bench runs it after bench/kest.sh)
#
# SECONDS_OF_LOAD, CLIENTS, ROUNDS and MALFORMED change the figures. Results
# go to BUILD_DIR/bench/results/serve.txt. A missed goal is reported, not failed.
set -euo pipefail

build=${1:-build-bench}
kest=$build/src/kest/kest
load=$build/bench/kest_serve_load
data=$build/bench/limits.dat
out=$build/bench/results
mkdir -p "$out"
for f in "$kest" "$load" "$data"; do
  [ -e "$f" ] || { echo "bench: $f is missing; build kest, kest_serve_load and bench_data" >&2; exit 1; }
done
work=$(mktemp -d)
"$kest" serve --port 0 "$data" >"$work/serve.out" 2>"$work/serve.err" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q 'http://' "$work/serve.out" && break
  sleep 0.1
done
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/serve.out" | cut -d: -f2)
[ -n "$port" ] || { echo "bench: kest serve did not start" >&2; cat "$work/serve.err" >&2; exit 1; }
stations=$(curl -s "http://127.0.0.1:$port/api/summary" | sed -n 's/.*"stations":\([0-9]*\).*/\1/p')
status=0
"$load" "$port" "$server" "${stations:-32767}" "${SECONDS_OF_LOAD:-10}" "${CLIENTS:-32}" "${MALFORMED:-10000}" "${ROUNDS:-5}" |
  tee "$out/serve.txt" || status=$?
kill -TERM "$server"
wait "$server" || status=$?
trap 'rm -rf "$work"' EXIT
[ "$status" -eq 0 ] || echo "bench: kest serve missed a goal (status $status)"
