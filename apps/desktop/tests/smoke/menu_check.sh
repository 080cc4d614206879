#!/usr/bin/env bash
# The native menu bar against the editor's command layer, in the real host on a private
# virtual X server: keys are sent with xdotool, menu items are activated by id through the
# host's smoke mode (SIGHUP with the id in FENNORBECK_SMOKE_MENU_FILE), and the page
# (checks/commands.html) reports what ran.
#
#   menu_check.sh <fennorbeck-desktop>
set -u
exe=${1:?usage: menu_check.sh <fennorbeck-desktop>}
here=$(cd "$(dirname "$0")" && pwd)
command -v xdotool >/dev/null || { echo "menu check: xdotool is not installed"; exit 1; }
# shellcheck source=session.sh
. "$here/session.sh"
session_start "menu check"
export FENNORBECK_SMOKE_MENU_FILE=$work/menu-request

app_start "$exe" "--smoke-page=checks/commands.html"

fail() {
  cat "$work/app.log"
  echo "menu check: $*"
  exit 1
}
# Console lines carry a source prefix; host lines do not.
lines() { grep -o '\[\(check\|smoke\)\] .*' "$work/app.log"; }
count() { lines | grep -cxF -- "$1"; }
wait_for() {  # <line> [count]
  for _ in $(seq 150); do
    [ "$(count "$1")" -ge "${2:-1}" ] && return 0
    kill -0 "$session_pid" 2>/dev/null || fail "the application ended early"
    sleep 0.1
  done
  fail "no line '$1' (x${2:-1})"
}
menu() {  # activates the item with this id ("?" lists the bar)
  printf '%s\n' "$1" >"$FENNORBECK_SMOKE_MENU_FILE"
  kill -HUP "$app_pid"
}
settle() { sleep 0.7; }  # longer than the page's 500 ms echo window

wait_for "[check] ready 1"
# A design is open: Undo shows its shortcut in Linux's words.
wait_for "[smoke] accelerator edit.undo: Ctrl+Z"

# Ctrl+Z undoes once: the host's accelerator is a label only, the page's runner takes the key.
main=$(xdotool search --sync --onlyvisible --pid "$app_pid" --name '.' | head -n1)
[ -n "$main" ] || fail "no window"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 400 400 click 1
xdotool key --clearmodifiers ctrl+z
wait_for "[check] undo"
settle
[ "$(count "[check] undo")" = 1 ] || fail "Ctrl+Z undid $(count "[check] undo") times"

# Ctrl+V pastes the copied rectangle once: the canvas, the page's runner and the menu's
# accelerator must not each paste. The menu's Paste item pastes once too.
xdotool key --clearmodifiers ctrl+v
wait_for "[check] objects 1"
settle
[ "$(count "[check] objects 2")" = 0 ] || fail "Ctrl+V pasted more than once"
menu edit.paste
wait_for "[check] objects 2"
settle
[ "$(count "[check] objects 3")" = 0 ] || fail "the menu's Paste pasted more than once"

# A click on Zoom 3x runs once.
settle
menu view.zoom_3x
wait_for "[check] zoom 3"
settle
[ "$(count "[check] zoom 3")" = 1 ] || fail "Zoom 3x ran $(count "[check] zoom 3") times"

# The Window marks follow the panels.
menu window.toggle_scene
wait_for "[smoke] checked window.toggle_scene: on"
menu "?"
wait_for "[smoke] items listed"
[ "$(count "[smoke] item window.toggle_scene:  [x]")" = 1 ] || fail "Scene panel not marked"
[ "$(count "[smoke] item window.toggle_layers:  [x]")" = 1 ] || fail "Layers panel not marked"
[ "$(count "[smoke] item edit.undo: Ctrl+Z")" = 1 ] || fail "Undo's label missing from the bar"

# Rebinding changes the label.
menu app.settings
wait_for "[smoke] accelerator edit.undo: Ctrl+U"

# After a reload the first push applies.
menu help.documentation
wait_for "[check] ready 2"
wait_for "[smoke] accelerator edit.undo: Ctrl+Alt+U"

kill -TERM "$app_pid"
status=""
for _ in $(seq 100); do
  if ! kill -0 "$session_pid" 2>/dev/null; then wait "$session_pid"; status=$?; app_pid=""; break; fi
  sleep 0.1
done
cat "$work/app.log"
[ "$status" = 0 ] || { echo "menu check: the application ended with status '${status:-none}'"; exit 1; }
echo "menu check: ok"
