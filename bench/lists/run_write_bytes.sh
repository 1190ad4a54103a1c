#!/usr/bin/env bash
# What lovidar-cli writes into its list files in one run of many results pages into a folder
# whose stopurls.txt is large: 50 pages of 30 small pictures each from a local nginx, into a
# folder that remembers 200 000 addresses already. Counts the bytes of every write to
# stopurls.txt, urls.txt and their temporary files (strace), and the pictures' for comparison.
# Usage: bench/lists/run_write_bytes.sh path/to/lovidar-cli [pages] [known addresses]
set -euo pipefail
cli=$(realpath "${1:?path to lovidar-cli}")
pages=${2:-50}
known=${3:-200000}
per_page=30
command -v strace >/dev/null || { echo "needs strace" >&2; exit 1; }
pictures=$((pages * per_page))
source "$(dirname "$0")/../download/picture_site.sh"

# Page p lists its own 30 pictures.
for p in $(seq 0 $((pages - 1))); do
    {
        echo "<html><body>"
        for i in $(seq $((p * per_page + 1)) $(((p + 1) * per_page))); do
            echo "<div data-bem='{\"serp-item\":{\"img_href\":\"$base/img/$i.jpg\"}}'></div>"
        done
        echo "</body></html>"
    } >"$work/www/page-$p.html"
done
mkdir "$work/run"
awk -v n="$known" 'BEGIN {
    printf "<запрос>\r\n\r\n"
    for (i = 1; i <= n; i++) printf "https://img.example.com/images/%07d.jpg\r\n", i
}' >"$work/run/stopurls.txt"
list_size=$(stat -c %s "$work/run/stopurls.txt")

# One trace file per thread, so that no write is split into "unfinished" and "resumed" lines.
strace -ff -y -qq -e trace=write,writev,pwrite64 -e signal=none -o "$work/trace" \
    "$cli" -q --pages "$pages" -o "$work/run" "$page" 2>"$work/cli.err" || {
    cat "$work/cli.err" >&2
    exit 1
}
got=$(find "$work/run" -name '*.jpg' | wc -l)
[ "$got" -eq "$pictures" ] || { echo "lovidar-cli saved $got of $pictures" >&2; exit 1; }

# Lines as: 1234 write(5</tmp/x/stopurls.txt>, "..."..., 60) = 60
awk '
    / = [0-9]+$/ {
        n = $NF
        if ($0 ~ /stopurls\.txt/) stop += n
        else if ($0 ~ /urls\.txt/) urls += n
        else if ($0 ~ /\.jpg/) pics += n
    }
    END {
        printf "stopurls.txt and its temporary files: %d bytes (%.1f MB)\n", stop, stop / 1e6
        printf "urls.txt and its temporary files:     %d bytes\n", urls
        printf "pictures:                             %d bytes (%.1f MB)\n", pics, pics / 1e6
    }' "$work"/trace.*
echo "pages: $pages of $per_page pictures; stopurls.txt before the run: $known addresses," \
    "$list_size bytes ($(awk "BEGIN { printf \"%.1f\", $list_size / 1e6 }") MB)"
