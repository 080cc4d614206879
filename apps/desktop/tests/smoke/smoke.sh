#!/usr/bin/env bash
# Start-up smoke test: runs the real application on a private virtual X server, waits until
# its page has called host commands and received the answers, posts one request to the agent
# endpoint the page opened and expects the page's answer, ends the application and expects exit
# status 0. Everything is bounded so that a hang fails the test instead of the run.
#
#   smoke.sh [--end=term|--end=quit] <fennorbeck-desktop> [expected line ...]
#
# --end=term (default) sends SIGTERM, as a session manager would; --end=quit clicks the app
# menu's Quit entry.
set -u
end=term
case "${1:-}" in --end=term | --end=quit) end=${1#--end=}; shift ;; esac
exe=${1:?usage: smoke.sh [--end=term|--end=quit] <fennorbeck-desktop> [expected line ...]}
shift
expected=("$@")
here=$(cd "$(dirname "$0")" && pwd)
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

# The page opens the agent endpoint on the first port and answers one request through it; the
# reloaded page opens it again on the second.
read -r mcp_port mcp_port2 < <(python3 "$here/mcp_post.py" free-ports 2)
[ -n "${mcp_port2:-}" ] || { echo "smoke: no free ports"; exit 1; }
export FENNORBECK_SMOKE_MCP_PORTS="$mcp_port $mcp_port2"
mcp_request='{"jsonrpc":"2.0","id":7,"method":"tools/list"}'
mcp_expected='200 {"jsonrpc":"2.0","id":7,"result":{"answeredBy":"page","method":"tools/list"}}'
mcp_answer=""

dbus-run-session -- bash -c 'echo $$ >"$0/app.pid"; exec "$1" --smoke-test' "$work" "$exe" >"$work/app.log" 2>&1 &
session_pid=$!
for _ in $(seq 50); do [ -s "$work/app.pid" ] && break; sleep 0.1; done
app_pid=$(cat "$work/app.pid" 2>/dev/null)

found=0
all_found() {
  local line
  for line in "${expected[@]}"; do grep -qF -- "$line" "$work/app.log" || return 1; done
}
expected+=("[probe] mcp pipe start ok $mcp_port" "[probe] mcp pipe port ok $mcp_port"
  "[probe] mcp respond ok null" "[probe] mcp pipe stop ok null, port ok null"
  "[probe] reloaded: shortcuts seq 1 ok null" "[probe] mcp pipe restart ok $mcp_port2")
for _ in $(seq 400); do  # up to 40 s
  if [ -z "$mcp_answer" ] && grep -qF -- "[probe] mcp pipe port ok $mcp_port" "$work/app.log"; then
    mcp_answer=$(timeout 15 python3 "$here/mcp_post.py" post "$mcp_port" "$mcp_request")
    [ -n "$mcp_answer" ] || mcp_answer="(no answer)"
  fi
  if all_found; then found=1; break; fi
  kill -0 "$session_pid" 2>/dev/null || break
  sleep 0.1
done
fail() {
  echo "smoke: $*"
  cat "$work/app.log"
  exit 1
}
if [ "$found" != 1 ]; then
  echo "smoke: the page did not get the expected answers:"
  printf '  %s\n' "${expected[@]}"
  fail "(log follows)"
fi

# The agent's request reached the page and the page's answer came back; once stopped, the
# endpoint no longer listens.
[ "$mcp_answer" = "$mcp_expected" ] || fail "agent endpoint answered '$mcp_answer', expected '$mcp_expected'"
after_stop=$(timeout 15 python3 "$here/mcp_post.py" post "$mcp_port" "$mcp_request")
[ "$after_stop" = refused ] || fail "agent endpoint still answers after mcp_pipe_stop: $after_stop"

# The page answers without a body (202), then leaves for a blank page on request: with no
# page of its own in the window, the endpoint answers 503 at once instead of waiting.
left=$(timeout 15 python3 "$here/mcp_post.py" post "$mcp_port2" '{"jsonrpc":"2.0","method":"leave"}')
[ "$left" = "202 " ] || fail "the reloaded page answered '$left', expected '202 '"
not_ready="503 Fennorbeck's window is not ready"
deadline=$((SECONDS + 5))  # for the blank page to commit; a request left waiting fails in 2 s
while :; do
  gone=$(timeout 10 python3 "$here/mcp_post.py" post "$mcp_port2" '{"jsonrpc":"2.0","method":"ping"}' 2)
  [ "$gone" = "$not_ready" ] || [ $SECONDS -ge $deadline ] && break
  sleep 0.1
done
[ "$gone" = "$not_ready" ] || fail "with the page gone the endpoint answered '$gone', expected '$not_ready'"

# Menu bars shown, in order: home at start, editor, home again. The unknown mode in between
# left the editor bar in place (no bar was built for it).
mapfile -t bars < <(grep -F "[smoke] menu bar:" "$work/app.log")
if [ ${#bars[@]} -ne 3 ] || [ "${bars[0]}" != "${bars[2]}" ] || [ "${bars[0]}" = "${bars[1]}" ]; then
  printf '  %s\n' "${bars[@]}"
  fail "expected the home, editor and home menu bars"
fi
# Shortcut labels: Ctrl only; the reloaded page's push numbered 1 applied after the old page's 5.
grep -qxF "[smoke] accelerator file.new: Ctrl+N" "$work/app.log" || fail "shortcut label not shown"
grep -qxF "[smoke] accelerator file.new: Ctrl+Shift+N" "$work/app.log" ||
  fail "the reloaded page's first shortcut push was ignored"

# End the application: SIGTERM closes the window as a session manager would; the Quit entry
# of the app menu does the same from inside. Either way it must end on its own with status 0.
if [ "$end" = quit ]; then kill -USR2 "$app_pid"; else kill -TERM "$app_pid"; fi
status=""
for _ in $(seq 100); do  # up to 10 s
  if ! kill -0 "$session_pid" 2>/dev/null; then wait "$session_pid"; status=$?; app_pid=""; break; fi
  sleep 0.1
done
cat "$work/app.log"
if [ -z "$status" ]; then echo "smoke: the application did not exit after its window closed"; exit 1; fi
if [ "$status" != 0 ]; then echo "smoke: exit status $status"; exit 1; fi
echo "smoke: ok"
