#!/usr/bin/env bash
# Real-window smoke test under Xvfb with a window manager: the window opens at 1280×800, will not
# shrink below 1024×700, loads index.html from the embedded table, a bridge round trip from the
# page succeeds, and a script from another origin is blocked by the page policy.
# With the service given, it then signs in to the sample shop in a real window and photographs the shell.
#   window_smoke_test.sh <lumbara> <artifact-dir> [<lumbara-service>]
set -euo pipefail
lumbara=$1
artifacts=$2
service_bin=${3:-}
mkdir -p "$artifacts"

if [ -z "${SMOKE_INSIDE_X:-}" ]; then
  export SMOKE_INSIDE_X=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

work=$(mktemp -d)
log="$work/lumbara.log"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${service:-}" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

export NO_AT_BRIDGE=1 LUMBARA_SMOKE_PROBE=1
"$lumbara" --data-dir "$work/data" >"$log" 2>&1 &
app=$!

for _ in $(seq 300); do
  grep -q '^\[smoke\] bridge-' "$log" && break
  kill -0 "$app" 2>/dev/null || { cat "$log"; echo "FAIL: the program ended early"; exit 1; }
  sleep 0.1
done
grep -q "^\[smoke\] bridge-ok .*\"version\":\"${LUMBARA_VERSION}\"" "$log" || { cat "$log"; echo "FAIL: no bridge round trip"; exit 1; }
for _ in $(seq 50); do grep -q '^\[smoke\] loaded' "$log" && break; sleep 0.1; done
grep -q '^\[smoke\] loaded rules=[1-9]' "$log" || { cat "$log"; echo "FAIL: the style sheet did not load"; exit 1; }
for _ in $(seq 50); do grep -q 'blocked http://127.0.0.1:9/blocked.js' "$log" && break; sleep 0.1; done
grep -q '^warn: \[csp\] blocked http://127.0.0.1:9/blocked.js (script-src' "$log" \
  || { cat "$log"; echo "FAIL: the foreign script was not reported blocked"; exit 1; }

window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -1) || { cat "$log"; echo "FAIL: no window"; exit 1; }
size() { xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}'; }
opened=$(size)
[ "$opened" = "1280x800" ] || { echo "FAIL: opened at $opened, expected 1280x800"; exit 1; }

xdotool windowsize "$window" 600 400
sleep 0.5
shrunk=$(size)
w=${shrunk%x*}; h=${shrunk#*x}
if [ "$w" -lt 1024 ] || [ "$h" -lt 700 ]; then echo "FAIL: shrank to $shrunk, below 1024x700"; exit 1; fi

title=$(xdotool getwindowname "$window")
import -window root "$artifacts/window.png"

wmctrl -c "$title"
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then echo "FAIL: closing the window did not end the program"; exit 1; fi
app=""
echo "window smoke: opened $opened, smallest $shrunk, title \"$title\", screenshot $artifacts/window.png"

[ -n "$service_bin" ] || exit 0
# Signed in: the sample shop's owner types into the real window and lands in the shell.
password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
mkdir -p "$work/service"
chmod 0711 "$work" "$work/service"
LUMBARA_DEMO_PASSWORD="$password" "$service_bin" --listen 127.0.0.1:0 --data-dir "$work/service" --seed-demo \
  >"$work/service.out" 2>"$work/service.err" &
service=$!
for _ in $(seq 300); do grep -q '^service: ' "$work/service.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^service: //p' "$work/service.out" | head -1)
[ -n "$url" ] || { cat "$work/service.err"; echo "FAIL: the service did not start"; exit 1; }
"$lumbara" --data-dir "$work/signed-in" --api-base "$url" >"$work/signed-in.log" 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -1) && [ -n "$window" ] ||
  { cat "$work/signed-in.log"; echo "FAIL: no window"; exit 1; }
for _ in $(seq 100); do [ "$(xdotool getwindowname "$window")" = "Masuk · Lumbara" ] && break; sleep 0.1; done
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 0.5
xdotool type --delay 20 "pemilik@contoh.lumbara.id"
xdotool key Tab
xdotool type --delay 20 "$password"
xdotool key Return
for _ in $(seq 200); do [ "$(xdotool getwindowname "$window")" = "Dashboard · Lumbara" ] && break; sleep 0.1; done
[ "$(xdotool getwindowname "$window")" = "Dashboard · Lumbara" ] || {
  cat "$work/signed-in.log"; echo "FAIL: signing in did not reach the dashboard"; exit 1; }
sleep 1
import -window root "$artifacts/window-shell.png"
echo "window smoke: signed in, screenshot $artifacts/window-shell.png"
