#!/usr/bin/env bash
# Starts the program. Without a display it starts a virtual one with a window manager,
# says so, and writes a screenshot of the screen once the main window shows.
set -euo pipefail
program="$1"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$program"
fi
source "$(dirname "$0")/xvfb.sh"
start_virtual_display
shot="${NYSK_SCREENSHOT:-$PWD/nysk-screen.png}"
echo "[run] no display: started a virtual X display $DISPLAY with a window manager"
"$program" &
pid=$!
trap 'kill $pid 2>/dev/null; stop_virtual_display' EXIT
for _ in $(seq 1 600); do
  if xdotool search --onlyvisible --name '^栖禾$' >/dev/null 2>&1; then break; fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
# Give the page a moment to paint before taking the picture.
sleep 2
if import -window root "$shot" 2>/dev/null; then
  echo "[run] screenshot of the virtual screen: $shot"
fi
echo "[run] the program runs (pid $pid); press Ctrl+C to stop it"
wait $pid
