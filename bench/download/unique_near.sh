#!/usr/bin/env bash
# What comparing pictures costs: lovidar-cli fetching 1 000 photo-like JPEGs of about 100 KB
# from a local nginx (the results page lists them all), with --unique=near against without,
# each run into a fresh folder. Prints the median wall times of several rounds and their ratio.
# Usage: bench/download/unique_near.sh path/to/lovidar-cli path/to/make_pictures [rounds] [pictures]
set -euo pipefail
cli=$(realpath "${1:?path to lovidar-cli}")
make_pictures=$(realpath "${2:?path to make_pictures (bench/download in the build)}")
rounds=${3:-5}
pictures=${4:-1000}
source "$(dirname "$0")/picture_site.sh"

# The site's stand-in pictures give way to real ones; nginx serves what is on disk.
"$make_pictures" "$work/www/img" "$pictures" 640 480 94
size=$(du -cb "$work"/www/img/*.jpg | tail -n1 | cut -f1)

load=$(cut -d' ' -f1-3 /proc/loadavg)

now() { echo "$EPOCHREALTIME"; }
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
plain_times=()
near_times=()
for _ in $(seq 1 "$rounds"); do
    rm -rf "$work/plain" "$work/near"
    start=$(now)
    "$cli" -q -o "$work/plain" "$page" 2>"$work/plain.err"
    plain_times+=("$(calc "$(now) - $start")")
    start=$(now)
    "$cli" -o "$work/near" --unique=near "$page" 2>"$work/near.err" >/dev/null
    near_times+=("$(calc "$(now) - $start")")
    got=$(find "$work/plain" -name '*.jpg' | wc -l)
    [ "$got" -eq "$pictures" ] || { echo "lovidar-cli saved $got of $pictures" >&2; exit 1; }
done
kept=$(find "$work/near" -name '*.jpg' | wc -l)

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
plain_median=$(median "${plain_times[@]}")
near_median=$(median "${near_times[@]}")
echo "pictures: $pictures JPEGs of 640x480, $(calc "$size / $pictures / 1024") KB on average, rounds: $rounds"
echo "load average before the runs: $load (2 cores)"
echo "without --unique:  median ${plain_median} s  (all: ${plain_times[*]})"
echo "--unique=near:     median ${near_median} s  (all: ${near_times[*]}); kept $kept of $pictures"
echo "  $(tail -n1 "$work/near.err")"
echo "wall-time ratio --unique=near / without: $(calc "$near_median / $plain_median")"
