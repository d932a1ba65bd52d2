#!/usr/bin/env bash
# The profiler's overhead on a frame of 1,000 Lua-calling behaviours: the build with the scopes
# compiled in, profiling off, against the same code built without them ("ratio
# profiler_scopes_off <value> 1.02"), and what profiling on adds to a frame at the shipped 60 Hz
# ("ratio profiler_on_60hz <value> 1.05": (16.7 ms + added) / 16.7 ms; run flat out the ratio of
# the frame's own time is far higher, printed beside it). The two builds run in turns; each side
# keeps its best run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/${APPHOST_PRESET:-default}/bench"
with="$bin/bench_profiler_scopes"
without="$bin/helpers/profiler_noscopes"
[ -x "$with" ] && [ -x "$without" ] || { echo "profiler_overhead: build the benchmarks first" >&2; exit 1; }
best_with=""; best_without=""; best_on=""
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
for round in 1 2 3 4 5; do
  read -r _ off on < <("$with")
  read -r _ base < <("$without")
  best_with="$(min "$best_with" "$off")"
  best_on="$(min "$best_on" "$on")"
  best_without="$(min "$best_without" "$base")"
done
echo "profiler_scopes_off: measured ${best_with} ns/frame, baseline ${best_without} ns/frame (no scopes)" >&2
echo "profiler_on: measured ${best_on} ns/frame, baseline ${best_with} ns/frame (profiling off; flat out $(awk -v a="$best_on" -v b="$best_with" 'BEGIN { printf "%.1fx", a / b }'))" >&2
awk -v a="$best_with" -v b="$best_without" 'BEGIN { printf "ratio profiler_scopes_off %.3f 1.02\n", a / b }'
awk -v a="$best_on" -v b="$best_with" 'BEGIN { f = 1e9 / 60; printf "ratio profiler_on_60hz %.3f 1.05\n", (f + a - b) / f }'
