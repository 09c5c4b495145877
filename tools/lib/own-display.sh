# Shared by tools/docs-shots.sh and tools/page-shots.sh (sourced): the
# editor's screenshots need an X display.

# Without a display, starts a private Xvfb that picks a free display number
# itself (-displayfd), logging into WORK/xvfb.log, and exports DISPLAY; with
# one, does nothing. XVFB_PID holds the private server's process id ("" for
# none); end_own_display ends it.
start_own_display() {
  local work=$1
  XVFB_PID=""
  [ -z "${DISPLAY:-}" ] || return 0
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# Ends the Xvfb that start_own_display started, by its process id.
end_own_display() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2> /dev/null || true
    wait "$XVFB_PID" 2> /dev/null || true
  fi
}
