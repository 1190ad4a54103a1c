# Sourced by the download benchmarks: a local nginx serving $pictures pictures of 10 KB and a
# results page that lists them (for p=<p>, $work/www/page-<p>.html where a benchmark writes
# one). Sets $work (removed at exit), $base, $page and $work/curl.config (curl -K: every
# picture into <n>.jpg).
command -v nginx >/dev/null || { echo "needs nginx (Debian package nginx-light)" >&2; exit 1; }
command -v curl >/dev/null || { echo "needs curl" >&2; exit 1; }

work=$(mktemp -d)
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work" # nginx's workers may run as another user
mkdir -p "$work/www/img" "$work/tmp"
export no_proxy=127.0.0.1,localhost

write_config() { # port
    cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$1;
        root $work/www;
        location = /images/search {
            default_type text/html;
            try_files /page-\$arg_p.html /page.html =404;
        }
    }
}
CONF
}

# nginx cannot be given port 0: try ports below the ephemeral range until one binds.
start_nginx() {
    for _ in $(seq 1 20); do
        port=$((10000 + RANDOM % 20000))
        base="http://127.0.0.1:$port"
        write_config "$port"
        nginx -c "$work/nginx.conf" -p "$work" 2>>"$work/nginx.err" &
        nginx_pid=$!
        for _ in $(seq 1 100); do
            kill -0 "$nginx_pid" 2>/dev/null || break
            [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/img/1.jpg")" = 200 ] && return 0
            sleep 0.05 # waiting for the server to come up, outside every measurement
        done
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=""
    done
    echo "nginx did not start:" >&2
    cat "$work/nginx.err" >&2
    exit 1
}

# A whole JPEG, as only whole pictures are kept: its start and a scan, noise as the scan's
# data (each 0xFF followed by 0x00, as in real coded data), its end.
{
    printf '\377\330\377\332\000\002'
    head -c 10232 /dev/urandom | perl -0777 -pe 's/\xff/\xff\x00/g'
    printf '\377\331'
} >"$work/picture"
for i in $(seq 1 "$pictures"); do cp "$work/picture" "$work/www/img/$i.jpg"; done
start_nginx
page="$base/images/search?p=0&text=bench"
{
    echo "<html><body>"
    for i in $(seq 1 "$pictures"); do
        echo "<div data-bem='{\"serp-item\":{\"img_href\":\"$base/img/$i.jpg\"}}'></div>"
    done
    echo "</body></html>"
} >"$work/www/page.html"
for i in $(seq 1 "$pictures"); do
    printf 'url = "%s/img/%d.jpg"\noutput = "%d.jpg"\n' "$base" "$i" "$i"
done >"$work/curl.config"

