#!/bin/sh
# Instructions per whole normal-vs-normal match: callgrind over two runs of different length,
# so that start-up and the first loading of the cards cancel out.
#   bench/sim/instructions.sh [path/to/zatra] [matches]   (defaults: build/src/zatra, 400)
# Use a release build (-O2).
set -eu
zatra=${1:-build/src/zatra}
n=${2:-400}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$zatra" ] || { echo "no program at $zatra" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
count() {
    valgrind --tool=callgrind --callgrind-out-file="$dir/out.$1" "$zatra" simulate --matches "$1" --seed 1 \
        >"$dir/sim.$1" 2>"$dir/err.$1"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/err.$1"
}
short=$(count "$n")
long=$(count $((2 * n)))
echo "matches: $n and $((2 * n))"
echo "instructions: $short and $long"
echo "instructions per match: $(( (long - short) / n ))"
grep digest "$dir/sim.$((2 * n))"
