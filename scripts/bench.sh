#!/usr/bin/env bash
# Runs every benchmark program in the build folder and ends with one line per figure.
set -euo pipefail
build=${1:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  if ! "$exe" | tee -a "$log"; then
    echo "!! $(basename "$exe") failed"
    status=1
  fi
done
echo
echo "== Summary"
grep '^FIGURE: ' "$log" | sed 's/^FIGURE: //' || echo "(no figures)"
exit $status
