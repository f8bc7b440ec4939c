#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures once, then builds what changed.
# The build's own output is shown only when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
mkdir -p "$dir"
log="$dir/build.log"
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
fi
if ! cmake --build "$dir" --parallel "$(nproc)" >"$log" 2>&1; then
  grep -E 'error|FAILED|Error' "$log" | head -n 40
  echo "build failed in $dir: see $log" >&2
  exit 1
fi
echo "built $dir"
