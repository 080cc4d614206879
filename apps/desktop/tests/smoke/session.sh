# Shared by the desktop's scripts under Xvfb (source it): a throw-away home so a run touches no
# real user data, a private X server, and the application started in its own D-Bus session with
# its output in "$work/app.log". Everything started here ends with the script.
#
#   session_start <name>          sets work, DISPLAY and the XDG folders; exits when Xvfb fails
#   app_start <exe> [arg ...]     sets session_pid (the D-Bus session) and app_pid
#   session_pids+=(pid)           more processes to end at exit

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
session_pid=""
session_pids=()
session_cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  local pid
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # The web view's helper processes may still be writing caches for a moment.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap session_cleanup EXIT

session_start() {
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
  export XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1

  # -fbdir keeps the screen in "$work/Xvfb_screen0" (XWD), which is how page checks take screenshots.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -fbdir "$work" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then echo "$1: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; fi
  export DISPLAY=":$(head -n1 "$work/display")"
}

app_start() {
  dbus-run-session -- bash -c 'echo $$ >"$0/app.pid"; exec "$@"' "$work" "$@" >"$work/app.log" 2>&1 &
  session_pid=$!
  for _ in $(seq 50); do [ -s "$work/app.pid" ] && break; sleep 0.1; done
  app_pid=$(cat "$work/app.pid" 2>/dev/null)
}
