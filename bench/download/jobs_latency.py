#!/usr/bin/env python3
"""Wall time of lovidar-cli with --jobs 16 against --jobs 5, on a local server that answers
every request 50 ms late (a far-away host), serving a results page of 200 pictures.

Usage: bench/download/jobs_latency.py path/to/lovidar-cli [rounds] [pictures] [delay_ms]
Prints the median wall time of each setting and their ratio."""
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

cli = os.path.realpath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
pictures = int(sys.argv[3]) if len(sys.argv) > 3 else 200
delay = (int(sys.argv[4]) if len(sys.argv) > 4 else 50) / 1000.0
picture = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 80 + b"\xff\xd9"  # about 20 KB


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # connections are kept: the delay is per request

    def do_GET(self):
        time.sleep(delay)
        if self.path.startswith("/images/search"):
            blocks = "".join(
                "<div class=\"serp-item\" data-bem='{\"serp-item\":{\"img_href\":\"http://127.0.0.1:%d/img/%d.jpg\",\"w\":800}}'></div>\n"
                % (self.server.server_port, n) for n in range(pictures))
            body, kind = ("<html><body>\n" + blocks + "</body></html>\n").encode(), "text/html"
        else:
            body, kind = picture, "image/jpeg"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
page = "http://127.0.0.1:%d/images/search?p=0&text=cats" % server.server_port
env = dict(os.environ, no_proxy="127.0.0.1")
work = tempfile.mkdtemp()
times = {5: [], 16: []}
try:
    for _ in range(rounds):
        for jobs in (5, 16):
            folder = os.path.join(work, "j%d" % jobs)
            shutil.rmtree(folder, ignore_errors=True)
            start = time.monotonic()
            subprocess.run([cli, "-q", "--jobs", str(jobs), "-o", folder, page], env=env, check=True,
                           stderr=subprocess.DEVNULL)
            times[jobs].append(time.monotonic() - start)
            got = len([n for n in os.listdir(folder) if n.endswith(".jpg")])
            if got != pictures:
                sys.exit("--jobs %d saved %d of %d" % (jobs, got, pictures))
finally:
    shutil.rmtree(work, ignore_errors=True)
    server.shutdown()

print("pictures: %d of %d bytes, %d ms per request, rounds: %d" %
      (pictures, len(picture), delay * 1000, rounds))
for jobs in (5, 16):
    print("--jobs %2d: median %.2f s  (all: %s)" %
          (jobs, statistics.median(times[jobs]), " ".join("%.2f" % t for t in times[jobs])))
print("ratio --jobs 16 / --jobs 5: %.2f" % (statistics.median(times[16]) / statistics.median(times[5])))
