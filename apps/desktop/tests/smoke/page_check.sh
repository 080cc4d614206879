#!/usr/bin/env bash
# Runs a check page of the front end against the real host on a private virtual X server and
# plays the person's part: it answers the host's file dialogs with xdotool and puts a known text
# on the clipboard with xclip. The page reports through its console, which the host's
# smoke-test mode writes to standard output.
#
#   page_check.sh <fennorbeck-desktop> <page> [seconds]
#
# The page (a path of the application's own origin, e.g. "checks/platform.html") is loaded with
# "clipboard=<text>" added to its query: the text now on the clipboard. It writes console lines:
#   [check] dialog save <name>   the next dialog is answered with <picked>/<name>; the file must
#                                exist when the run ends
#   [check] dialog open <name>   <picked>/<name> is created (text "picked <name>") and chosen
#   [check] dialog cancel        the next dialog is cancelled with Escape
#   [check] shot <name>          the screen is kept as <name>.png in $PAGE_CHECK_SHOTS (default:
#                                page-check-shots/ in the working folder); the page waits a moment
#   [check] fail <why>           a failed check
#   [check] done                 the end of the checks
# The run passes when "done" arrives in time (60 s by default) with no failure and every saved
# file exists; the host must then end with status 0 on SIGTERM.
set -u
exe=${1:?usage: page_check.sh <fennorbeck-desktop> <page> [seconds]}
page=${2:?usage: page_check.sh <fennorbeck-desktop> <page> [seconds]}
limit=${3:-60}
here=$(cd "$(dirname "$0")" && pwd)
for tool in xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "page check: $tool is not installed"; exit 1; }
done
# shellcheck source=session.sh
. "$here/session.sh"
session_start "page check"

picked=$work/picked
mkdir -p "$picked"
clip="fennorbeck clipboard check $RANDOM$RANDOM"
printf '%s' "$clip" | xclip -selection clipboard -loops 0 &
session_pids+=($!)
query="clipboard=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$clip")"
case "$page" in *\?*) page="$page&$query" ;; *) page="$page?$query" ;; esac

app_start "$exe" "--smoke-page=$page"

fail() {
  cat "$work/app.log"
  echo "page check: $*"
  exit 1
}

visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null; }

# The dialog: a visible window of the application other than the main one. Each answered
# dialog is waited out first, so the next one found is new.
dialog_window() {
  local main=$1 id
  for _ in $(seq 100); do
    id=$(visible_windows | grep -vxF "$main" | tail -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

answer_dialog() {  # <save|open|cancel> [name]
  local main dialog
  case "${2-x}" in */* | . | .. | "") fail "not a plain file name: '$2'" ;; esac
  main=$(xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Fennorbeck$' | head -n1)
  dialog=$(dialog_window "$main") || fail "no dialog appeared for: $*"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowactivate --sync "$dialog"
  sleep 0.3  # the dialog settles its focus and default name
  case "$1" in
    cancel) xdotool key Escape ;;
    save)
      # The name field has the focus with the suggested name selected; a whole path is taken.
      xdotool key --clearmodifiers ctrl+a
      xdotool type --delay 5 "$picked/$2"
      xdotool key Return
      saved+=("$picked/$2")
      ;;
    open)
      # Ctrl+L opens the location field; the folder is typed first and its completion let
      # settle, then the name.
      printf 'picked %s\n' "$2" >"$picked/$2"
      xdotool key --clearmodifiers ctrl+l
      sleep 0.3
      xdotool type --delay 20 "$picked/"
      sleep 0.5
      xdotool type --delay 20 "$2"
      sleep 0.5
      xdotool key Return
      ;;
  esac
  for _ in $(seq 50); do
    visible_windows | grep -qxF "$dialog" || return 0
    sleep 0.1
  done
  fail "the dialog stayed open after: $*"
}

shots=${PAGE_CHECK_SHOTS:-$PWD/page-check-shots}
take_shot() {  # <name>
  case "$1" in */* | . | .. | "" | *[!A-Za-z0-9._-]*) fail "not a plain shot name: '$1'" ;; esac
  mkdir -p "$shots"
  python3 "$here/xwd_to_png.py" "$work/Xvfb_screen0" "$shots/$1.png" || fail "could not keep the screenshot $1"
}

saved=()
handled=0
deadline=$((SECONDS + limit))
while :; do
  mapfile -t lines < <(grep -o '\[check\] .*' "$work/app.log")
  while [ "$handled" -lt "${#lines[@]}" ]; do
    line=${lines[$handled]}
    handled=$((handled + 1))
    case "$line" in
      "[check] dialog save "*) answer_dialog save "${line#\[check\] dialog save }" ;;
      "[check] dialog open "*) answer_dialog open "${line#\[check\] dialog open }" ;;
      "[check] dialog cancel"*) answer_dialog cancel ;;
      "[check] shot "*) take_shot "${line#\[check\] shot }" ;;
      "[check] done"*) break 2 ;;
    esac
  done
  [ $SECONDS -ge $deadline ] && fail "no \"[check] done\" within $limit s"
  kill -0 "$session_pid" 2>/dev/null || fail "the application ended early"
  sleep 0.1
done

grep -q '\[check\] fail' "$work/app.log" && fail "a check failed"
for f in "${saved[@]}"; do [ -f "$f" ] || fail "the saved file $f does not exist"; done

kill -TERM "$app_pid"
status=""
for _ in $(seq 100); do
  if ! kill -0 "$session_pid" 2>/dev/null; then wait "$session_pid"; status=$?; app_pid=""; break; fi
  sleep 0.1
done
cat "$work/app.log"
[ "$status" = 0 ] || { echo "page check: the application ended with status '${status:-none}'"; exit 1; }
echo "page check: ok"
