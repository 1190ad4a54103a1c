#!/usr/bin/env bash
# 1 000 pictures of 10 KB from a local nginx: lovidar-cli (five slots, fetching the results
# page that lists them) against curl --parallel --parallel-max 5 on the same addresses, each
# into a fresh folder. Prints the median wall times of several rounds and their ratio.
# Usage: bench/download/cli_vs_curl.sh path/to/lovidar-cli [rounds] [pictures]
set -euo pipefail
cli=$(realpath "${1:?path to lovidar-cli}")
rounds=${2:-7}
pictures=${3:-1000}
source "$(dirname "$0")/picture_site.sh"

now() { echo "$EPOCHREALTIME"; }
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
cli_times=()
curl_times=()
for _ in $(seq 1 "$rounds"); do
    rm -rf "$work/cli" "$work/curl" && mkdir -p "$work/curl"
    start=$(now)
    "$cli" -q -o "$work/cli" "$page" 2>"$work/cli.err"
    cli_times+=("$(calc "$(now) - $start")")
    start=$(now)
    (cd "$work/curl" && curl -s --parallel --parallel-max 5 -K "$work/curl.config" 2>/dev/null)
    curl_times+=("$(calc "$(now) - $start")")
    got=$(find "$work/cli" -name '*.jpg' | wc -l)
    [ "$got" -eq "$pictures" ] || { echo "lovidar-cli saved $got of $pictures" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
cli_median=$(median "${cli_times[@]}")
curl_median=$(median "${curl_times[@]}")
echo "pictures: $pictures of 10 KB, rounds: $rounds"
echo "lovidar-cli (page fetch + pictures): median ${cli_median} s  (all: ${cli_times[*]})"
echo "curl --parallel --parallel-max 5:    median ${curl_median} s  (all: ${curl_times[*]})"
echo "per picture: lovidar-cli $(calc "$cli_median * 1000 / $pictures") ms," \
    "curl $(calc "$curl_median * 1000 / $pictures") ms"
echo "wall-time ratio lovidar-cli / curl: $(calc "$cli_median / $curl_median")"
