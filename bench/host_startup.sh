#!/usr/bin/env bash
# Start-up time of the desktop host, measured on a private virtual X server: from exec to the
# page's first host command (target under 1000 ms), and to the editor that the start panel's
# "New Design" opens (target 1500 ms). Prints each run and the medians.
#
#   bench/host_startup.sh [path to fennorbeck-desktop] [runs]
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
exe=${1:-$root/build/native/apps/desktop/fennorbeck-desktop}
runs=${2:-5}
[ -x "$exe" ] || { echo "no executable at $exe (build it with: make native)"; exit 1; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # The web view's helper processes may still be writing caches for a moment.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# One session bus for all runs, so that its start-up is not counted.
eval "$(dbus-launch --sh-syntax)"
trap 'kill "$DBUS_SESSION_BUS_PID" 2>/dev/null; cleanup' EXIT

times=()
editor_times=()
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  "$exe" --smoke-test >"$work/run.log" 2>&1 &
  pid=$!
  ms=""
  editor_ms=""
  for _ in $(seq 2000); do  # up to 10 s
    if [ -z "$ms" ] && grep -q '^\[smoke\] first command' "$work/run.log"; then ms=$((($(date +%s%N) - start) / 1000000)); fi
    # The start-up probe clicks "New Design" once the start panel shows and reports the editor.
    if grep -qF '[probe] editor after New design shown' "$work/run.log"; then
      editor_ms=$((($(date +%s%N) - start) / 1000000))
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ -z "$ms" ]; then echo "run $i: the page never called the host"; cat "$work/run.log"; exit 1; fi
  if [ -z "$editor_ms" ]; then echo "run $i: the editor never showed"; cat "$work/run.log"; exit 1; fi
  echo "run $i: ${ms} ms from exec to the first host command, ${editor_ms} ms to the editor"
  times+=("$ms")
  editor_times+=("$editor_ms")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
echo "host start-up (exec to first host command), median of $runs: $(median "${times[@]}") ms (target < 1000 ms)"
echo "exec to the editor after New Design, median of $runs: $(median "${editor_times[@]}") ms (target <= 1500 ms)"
