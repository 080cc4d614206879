#!/usr/bin/env bash
# Replays each fuzz target's committed corpus, then fuzzes it briefly.
# New inputs go to a scratch folder so the committed corpus stays as it is.
set -euo pipefail
list="${1:?usage: run-fuzzers.sh fuzzers.txt}"
seconds="${FUZZ_SECONDS:-10}"
[ -s "$list" ] || { echo "no fuzz targets"; exit 0; }
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
passed=0; failed=0
while IFS='|' read -r name bin corpus; do
  [ -n "$name" ] || continue
  corpus_dir="$root/$corpus"
  mkdir -p "$scratch/$name" "$scratch/$name.art"
  args=()
  [ -d "$corpus_dir" ] && args+=("$corpus_dir")
  echo "[fuzz] $name: replay + ${seconds}s"
  if "$bin" -runs=0 "${args[@]}" >"$scratch/$name.log" 2>&1 &&
     "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -artifact_prefix="$scratch/$name.art/" "$scratch/$name" "${args[@]}" >>"$scratch/$name.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "[fuzz] $name FAILED"; tail -40 "$scratch/$name.log"
    for f in "$scratch/$name.art"/*; do [ -f "$f" ] && { echo "crash input (base64):"; base64 "$f" | head -20; }; done
  fi
done < "$list"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
