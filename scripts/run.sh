#!/usr/bin/env bash
# Starts SDLLumora from a run folder holding a config.inp that points at the presets
# shipped in presets/. `make run` calls it after building; the Xvfb test calls it too.
#   scripts/run.sh [build-folder [run-folder]]
# The run folder (default <build-folder>/run) keeps its config.inp between runs, so it
# can be edited; it is written anew only when missing or when its preset folder is gone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
run=${2:-$build/run}
program=$build/src/SDLLumora
if [ ! -x "$program" ]; then
  echo "run.sh: $program is not built (make build)" >&2
  exit 2
fi

mkdir -p "$run"
config=$run/config.inp
presets=
if [ -f "$config" ]; then
  presets=$(sed -n 's/^Preset Path *= *//p' "$config" | tail -n 1)
fi
if [ ! -f "$config" ] || [ ! -d "$presets" ]; then
  cat > "$config" <<CONFIG
# Lumora settings for the run folder (written by scripts/run.sh; edit freely).
Preset Path = $root/presets
Window Width = 1280
Window Height = 720
FPS = 60
Mesh X = 64
Mesh Y = 36
Smooth Preset Duration = 5
Preset Duration = 15
Hard Cuts Enabled = 0
Shuffle Enabled = 1
Aspect Correction = 1
Beat Sensitivity = 1.0
Want to Write = 0
EndConfigFile
CONFIG
fi

cd "$run"
exec "$program"
