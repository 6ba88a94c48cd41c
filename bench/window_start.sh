#!/usr/bin/env bash
# Start-to-interactive of the window under Xvfb: from process start to the page's first answered
# bridge call, over several runs; prints each run and the median. Goal: median < 1.5 s.
#   window_start.sh [runs] [lumbara]
set -euo pipefail
runs=${1:-7}
lumbara=${2:-$(dirname "$0")/lumbara}
if [ -z "${BENCH_INSIDE_X:-}" ]; then
  export BENCH_INSIDE_X=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$runs" "$lumbara"
fi
export NO_AT_BRIDGE=1 LUMBARA_SMOKE_PROBE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
times=()
for i in $(seq "$runs"); do
  log="$work/run$i.log"
  start=$(date +%s%N)
  "$lumbara" --data-dir "$work/data" >"$log" 2>&1 &
  app=$!
  until grep -q '^\[smoke\] bridge-ok' "$log"; do
    kill -0 "$app" 2>/dev/null || { cat "$log"; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  kill "$app"; wait "$app" 2>/dev/null || true
  ms=$(( (end - start) / 1000000 ))
  times+=("$ms")
  echo "run $i: ${ms} ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
echo "median start-to-interactive: ${median} ms (goal < 1500 ms)"
