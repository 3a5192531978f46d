#!/usr/bin/env python3
"""The update tool's HTTP download against python3's urllib on the same file.

    python3 benchmarks/http_download_vs_urllib.py [build-dir] [--runs N] [--mb SIZE]

Writes a file of SIZE megabytes (default 100) into a temporary folder, serves
it from a server of its own process that hands the file to the kernel
(sendfile) on a thread per connection, so that the server is not what limits
either download (a plain single-threaded Python server copying through its
interpreter would be), then runs, alternately and N times each (default 3), the
http_download_bench program and urllib.request in this process, each reading
the whole body. Checks that both got every byte, prints the medians and the
ratio with the goal (our download at most 1.5 times urllib's time), stops the
server and deletes the file.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

# The server: every GET answers the file whole, sent by the kernel.
SERVER = r"""
import http.server, os, socket, sys
path = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()
        with open(path, "rb") as f:
            self.connection.sendfile(f)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
"""


def main():
    args = sys.argv[1:]
    build = "build"
    runs = 3
    mb = 100
    i = 0
    while i < len(args):
        if args[i] == "--runs":
            runs = int(args[i + 1]); i += 2
        elif args[i] == "--mb":
            mb = int(args[i + 1]); i += 2
        else:
            build = args[i]; i += 1
    bench = os.path.join(build, "benchmarks", "http_download_bench")
    if not os.path.exists(bench):
        sys.exit("build the benchmarks first (needs libbenchmark-dev): " + bench)
    size = mb * 1024 * 1024
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "big.bin"), "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(mb):
                f.write(block)
        server = subprocess.Popen([sys.executable, "-u", "-c", SERVER, os.path.join(folder, "big.bin")],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            port = int(re.search(r"port (\d+)", line).group(1))
            url = "http://127.0.0.1:%d/big.bin" % port
            ours, theirs = [], []
            for _ in range(runs):
                out = subprocess.run([bench, url, str(size // 1024)], capture_output=True, text=True, check=True).stdout
                m = re.search(r"download (\d+) bytes (\d+) ok 1", out)
                if not m or int(m.group(2)) != size:
                    sys.exit("our download failed: " + out)
                ours.append(int(m.group(1)) / 1000.0)
                t = time.perf_counter()
                got = 0
                with urllib.request.urlopen(url) as r:
                    while True:
                        chunk = r.read(1 << 16)
                        if not chunk:
                            break
                        got += len(chunk)
                theirs.append(time.perf_counter() - t)
                if got != size:
                    sys.exit("urllib got %d of %d bytes" % (got, size))
        finally:
            server.terminate()
            server.wait()
    a, b = statistics.median(ours), statistics.median(theirs)
    ratio = a / b if b > 0 else float("inf")
    print("HttpGetToStream %.3f s, urllib %.3f s, ratio %.2f (goal <= 1.5): %s"
          % (a, b, ratio, "met" if ratio <= 1.5 else "NOT met"))


if __name__ == "__main__":
    main()
