#!/usr/bin/env bash
# Start-up side by side on this machine: the bare window and the game's loading screen,
# each started N times (default 5) with SDL's offscreen driver; prints every run's figures.
#   bench/startup/compare.sh BUILD_DIR [N]
set -euo pipefail
build="${1:?build folder}"
runs="${2:-5}"
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
for _ in $(seq "$runs"); do "$build/bench/startup/bare_window"; done
for _ in $(seq "$runs"); do
  rm -rf "$data/profile"
  "$build/src/zatra" --data-dir "$data/profile" --accounts-url http://127.0.0.1:9 --window 540x960 --no-vsync \
    --frames 300 --stats 2>&1 | grep -E "startup|memory"
done
