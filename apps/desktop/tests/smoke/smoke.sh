#!/usr/bin/env bash
# Start-up smoke test: runs the real application on a private virtual X server, waits until
# its page has called a host command and received the answer, closes the window and expects
# exit status 0. Everything is bounded so that a hang fails the test instead of the run.
#
#   smoke.sh <fennorbeck-desktop> [expected line ...]
set -u
exe=${1:?usage: smoke.sh <fennorbeck-desktop> [expected line ...]}
shift
expected=("$@")
[ ${#expected[@]} -eq 0 ] && expected=("[smoke] answered self_update_supported: ok true")
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # The web view's helper processes may still be writing caches for a moment.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT

# A throw-away home so the run touches no real user data.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then echo "smoke: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; fi
export DISPLAY=":$(head -n1 "$work/display")"

dbus-run-session -- bash -c 'echo $$ >"$0/app.pid"; exec "$1" --smoke-test' "$work" "$exe" >"$work/app.log" 2>&1 &
session_pid=$!
for _ in $(seq 50); do [ -s "$work/app.pid" ] && break; sleep 0.1; done
app_pid=$(cat "$work/app.pid" 2>/dev/null)

found=0
all_found() {
  local line
  for line in "${expected[@]}"; do grep -qF -- "$line" "$work/app.log" || return 1; done
}
for _ in $(seq 400); do  # up to 40 s
  if all_found; then found=1; break; fi
  kill -0 "$session_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$found" != 1 ]; then
  echo "smoke: the page did not get the expected answers:"
  printf '  %s\n' "${expected[@]}"
  cat "$work/app.log"
  exit 1
fi

# Close the window the way a session manager would; the application must end on its own.
kill -TERM "$app_pid"
status=""
for _ in $(seq 100); do  # up to 10 s
  if ! kill -0 "$session_pid" 2>/dev/null; then wait "$session_pid"; status=$?; app_pid=""; break; fi
  sleep 0.1
done
cat "$work/app.log"
if [ -z "$status" ]; then echo "smoke: the application did not exit after its window closed"; exit 1; fi
if [ "$status" != 0 ]; then echo "smoke: exit status $status"; exit 1; fi
echo "smoke: ok"
