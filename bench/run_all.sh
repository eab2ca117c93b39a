#!/bin/bash
# Runs every benchmark of a release build, then the end-to-end session runs of
# bench_session, and prints one table of all figures at the end.
#
# usage: bench/run_all.sh [BUILD_DIR] [bench_session options...]
#   BUILD_DIR defaults to build-bench; options such as --embedded-gib 1,5,
#   --pairs 9 or --repeats 3 are passed on to bench_session (bench_session --help).
# Environment: BENCH_FILTER (a regular expression) runs only the Google
# Benchmark programs whose name matches, e.g. BENCH_FILTER='cfb|aaf'.
set -u
cd "$(dirname "$0")/.."
build=${1:-build-bench}
[ $# -gt 0 ] && shift
results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"

if [ ! -x "$build/bench/bench_session" ]; then
  echo "run_all.sh: no benchmarks in $build/bench (build with -DVELM_BENCH=ON)" >&2
  exit 1
fi

echo "Machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(df -h "$build" | awk 'NR==2 {print $4 " free on " $1}')"
failed=0
for exe in "$build"/bench/bench_*; do
  name=$(basename "$exe")
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  [ "$name" = bench_session ] && continue
  if [ -n "${BENCH_FILTER:-}" ] && ! [[ "$name" =~ $BENCH_FILTER ]]; then continue; fi
  echo "== $name"
  if ! "$exe" --benchmark_out="$results/$name.json" --benchmark_out_format=json \
      --benchmark_counters_tabular=true; then
    echo "run_all.sh: $name failed" >&2
    failed=1
  fi
done

echo "== bench_session"
if ! "$build/bench/bench_session" --velmora "$build/cli/velmora" --work "$build/session-work" \
    --out "$results/session.tsv" "$@"; then
  echo "run_all.sh: bench_session failed" >&2
  failed=1
fi

echo
/usr/bin/python3 bench/summarize.py "$results"
exit $failed
