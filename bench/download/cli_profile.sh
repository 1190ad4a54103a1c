#!/usr/bin/env bash
# One lovidar-cli run of the download benchmark (1 000 pictures of 10 KB from a local nginx)
# under a tool that measures it, for profiles and system call counts.
# Usage: bench/download/cli_profile.sh path/to/lovidar-cli [pictures] -- TOOL [ARGS...]
#   e.g. ... -- strace -f -c -o /tmp/calls.txt
#        ... -- perf record -g -o /tmp/perf.data
set -euo pipefail
cli=$(realpath "${1:?path to lovidar-cli}")
shift
pictures=1000
if [ "${1:-}" != "--" ]; then pictures=$1; shift; fi
[ "${1:-}" = "--" ] || { echo "usage: $0 lovidar-cli [pictures] -- TOOL [ARGS...]" >&2; exit 64; }
shift
source "$(dirname "$0")/picture_site.sh"

"$@" "$cli" -q -o "$work/cli" "$page"
got=$(find "$work/cli" -name '*.jpg' | wc -l)
echo "lovidar-cli saved $got of $pictures pictures" >&2
