#!/usr/bin/env bash
# Replays each fuzz target's committed corpus, then fuzzes it briefly; targets run in parallel.
# New inputs go to a scratch folder so the committed corpus stays as it is. An input that runs
# longer than 10 s is a finding: the largest shape-satin seeds take about 5 s under the
# sanitizers on a loaded machine, so a tighter limit fails on load rather than on a fault.
set -euo pipefail
list="${1:?usage: run-fuzzers.sh fuzzers.txt}"
seconds="${FUZZ_SECONDS:-10}"
jobs="${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
[ -s "$list" ] || { echo "no fuzz targets"; exit 0; }
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

run_one() { # name binary corpus
  local name="$1" bin="$2" corpus_dir="$root/$3" args=()
  mkdir -p "$scratch/$name" "$scratch/$name.art"
  [ -d "$corpus_dir" ] && args+=("$corpus_dir")
  if "$bin" -runs=0 "${args[@]}" >"$scratch/$name.log" 2>&1 &&
     "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$scratch/$name.art/" "$scratch/$name" "${args[@]}" >>"$scratch/$name.log" 2>&1; then
    touch "$scratch/$name.ok"
  fi
}

names=()
while IFS='|' read -r name bin corpus; do
  [ -n "$name" ] || continue
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" "$bin" "$corpus" &
done < "$list"
wait

passed=0; failed=0
for name in "${names[@]}"; do
  if [ -f "$scratch/$name.ok" ]; then
    passed=$((passed + 1)); echo "[fuzz] $name ok"
  else
    failed=$((failed + 1)); echo "[fuzz] $name FAILED"; tail -40 "$scratch/$name.log"
    for f in "$scratch/$name.art"/*; do
      [ -f "$f" ] && { echo "crash input (base64):"; base64 "$f" | head -20; }
    done
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
