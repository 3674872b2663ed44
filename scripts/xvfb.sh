# Virtual display helpers (sourced): Xvfb plus the openbox window manager.
start_virtual_display() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$fd_file" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
  openbox >/dev/null 2>&1 &
  WM_PID=$!
}
stop_virtual_display() {
  kill "${WM_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
}
