#!/usr/bin/env bash
# Start-to-interactive of the window under Xvfb: from process start to the page's first answered
# bridge call, over several runs; prints each run and the median. Goal: median < 1.5 s.
# In the same run, Debian's Chromium loads the same page cold (a fresh profile each time, the page
# served by the headless program) until its document is complete; `ratio_to_chromium` is the
# window's median over Chromium's (goal <= 0.5).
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
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
window=$(median "${times[@]}")
echo "median start-to-interactive: ${window} ms (goal < 1500 ms)"

# The same page in Chromium, cold.
"$lumbara" --headless --listen 127.0.0.1:0 --data-dir "$work/served" >"$work/served.log" 2>&1 &
server=$!
until grep -q '^bridge: ' "$work/served.log"; do
  kill -0 "$server" 2>/dev/null || { cat "$work/served.log"; exit 1; }
  sleep 0.01
done
url=$(sed -n 's/^bridge: \([^ ]*\) token=\(.*\)$/\1\/#token=\2/p' "$work/served.log")
chrome=()
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  chromium --headless=new --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --user-data-dir="$work/chromium$i" --dump-dom "$url" >/dev/null 2>&1
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  chrome+=("$ms")
  echo "chromium run $i: ${ms} ms"
done
kill "$server"; wait "$server" 2>/dev/null || true
browser=$(median "${chrome[@]}")
echo "median chromium cold load: ${browser} ms"
awk -v w="$window" -v c="$browser" 'BEGIN { printf "ratio_to_chromium: %.2f (goal <= 0.5)\n", w / c }'
