#!/usr/bin/env bash
# Sets up, builds, and runs the demo on the sample collaboration project.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A home of its own, so the demo's remembered login stays out of the user's settings.
demo_home="$root/build/demo-home"
mkdir -p "$demo_home"
chmod 0700 "$demo_home"
HOME="$demo_home" XDG_CONFIG_HOME="$demo_home/.config" XDG_DATA_HOME="$demo_home/.local/share" \
  XDG_CACHE_HOME="$demo_home/.cache" XDG_RUNTIME_DIR="$demo_home" \
  "$root/build/bin/kvhost" run kvCollabrationRvoCmd \
  --store "$root/samples/store.json" --answers "$root/samples/demo-answers.json"
