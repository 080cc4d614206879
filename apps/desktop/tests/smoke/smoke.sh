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
# shellcheck source=session.sh
. "$here/session.sh"
session_start smoke

# The page opens the agent endpoint on the first port and answers one request through it; the
# reloaded page opens it again on the second.
read -r mcp_port mcp_port2 < <(python3 "$here/mcp_post.py" free-ports 2)
[ -n "${mcp_port2:-}" ] || { echo "smoke: no free ports"; exit 1; }
export FENNORBECK_SMOKE_MCP_PORTS="$mcp_port $mcp_port2"
mcp_request='{"jsonrpc":"2.0","id":7,"method":"tools/list"}'
mcp_expected='200 {"jsonrpc":"2.0","id":7,"result":{"answeredBy":"page","method":"tools/list"}}'
mcp_answer=""

app_start "$exe" --smoke-test

found=0
all_found() {
  local line
  for line in "${expected[@]}"; do grep -qF -- "$line" "$work/app.log" || return 1; done
}
expected+=("[probe] mcp pipe start ok $mcp_port" "[probe] mcp pipe port ok $mcp_port"
  "[probe] mcp respond ok null" "[probe] mcp pipe stop ok null, port ok null"
  "[probe] reloaded: shortcuts seq 1 ok null" "[probe] mcp pipe restart ok $mcp_port2"
  "[probe] checks seq 1 ok null")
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

# Menu bars shown, in order: home at start; home again from the application's start panel; editor
# and home from the probe (the unknown mode in between left the editor bar in place: no bar was
# built for it); editor when "New Design" opened the editor; home when the reloaded page showed
# the start panel again.
mapfile -t bars < <(grep -F "[smoke] menu bar:" "$work/app.log")
home=${bars[0]:-}
editor=${bars[2]:-}
if [ ${#bars[@]} -ne 6 ] || [ "$home" = "$editor" ] || [ "${bars[1]}" != "$home" ] ||
  [ "${bars[3]}" != "$home" ] || [ "${bars[4]}" != "$editor" ] || [ "${bars[5]}" != "$home" ]; then
  printf '  %s\n' "${bars[@]}"
  fail "expected the home, home, editor, home, editor and home menu bars"
fi
# Shortcut labels: Ctrl only; the reloaded page's push numbered 1 applied after the old page's 5.
grep -qxF "[smoke] accelerator file.new: Ctrl+N" "$work/app.log" || fail "shortcut label not shown"
grep -qxF "[smoke] accelerator file.new: Ctrl+Shift+N" "$work/app.log" ||
  fail "the reloaded page's first shortcut push was ignored"
# Window marks: the scene panel's shows; the assistant has no entry in this menu.
grep -qxF "[smoke] checked window.toggle_scene: on" "$work/app.log" || fail "scene panel mark not shown"
grep -qxF "[smoke] checked window.toggle_layers: off" "$work/app.log" || fail "layers panel mark not cleared"
! grep -qF "[smoke] checked window.toggle_assistant" "$work/app.log" || fail "a mark for an absent item"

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
