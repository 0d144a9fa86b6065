#!/usr/bin/env bash
# Plays a whole match on the match screen from a script of play-turn lines (every action a
# tap or a drag through the screen's input path), then replays the match the game kept on
# fresh rules: the state checksum after every action must agree with the one recorded.
#   play_match.sh ZATRA DATA_DIR SCRIPT SCREEN_OPTIONS...
set -euo pipefail
game="$1" data="$2" script="$3"
shift 3
rm -rf "$data"
mkdir -p "$data/shots"
"$game" --data-dir "$data" --window 135x240 --screen match "$@" --script "$script" --shots "$data/shots"
shopt -s nullglob
replays=("$data"/replays/*.json)
if ((${#replays[@]} != 1)); then
  echo "play_match: expected one kept replay, found ${#replays[@]}" >&2
  exit 1
fi
"$game" replay "${replays[0]}"
