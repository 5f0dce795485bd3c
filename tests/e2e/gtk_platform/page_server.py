#!/usr/bin/env python3
"""Serves the pages of the end-to-end tests over HTTPS on loopback (Python
standard library only).

    page_server.py --root DIR --cert PEM --key PEM --port-file FILE [--lifetime S]

Writes the chosen port to --port-file once it listens; stops by itself
after --lifetime seconds so a crashed test leaves nothing running.

/held/<name> answers with the page <name> only once the file
"release-<name>" exists beside the port file: the test decides when a
navigation commits.
"""

import argparse
import functools
import http.server
import os
import ssl
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):  # quiet
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        if self.path.startswith("/held/"):
            name = os.path.basename(self.path[len("/held/") :])
            release = os.path.join(self.server.release_dir, "release-" + name)
            deadline = time.monotonic() + 120
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.02)
            self.path = "/" + name
        super().do_GET()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()

    handler = functools.partial(Handler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.release_dir = os.path.dirname(os.path.abspath(args.port_file))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(args.lifetime, server.shutdown).start()

    temp = args.port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
