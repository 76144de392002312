#!/usr/bin/env python3
"""Serves the organ's site (build-web/site/) on the loopback interface only, with the
headers its threads need: a page that shares memory with its workers must be cross-origin
isolated (COOP same-origin, COEP require-corp). Files only, from the site's folder, never
a listing; --port 0 takes a free port. The first line on standard output is the address."""
import argparse
import functools
import http.server
import os
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".htm": "text/html; charset=utf-8",
        ".html": "text/html; charset=utf-8",
    }

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8080, help="the port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--quiet", action="store_true", help="no line for each request")
    parser.add_argument("site", help="the site's folder")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error("the port must be from 0 to 65535")
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        parser.error(f"no site in '{args.site}' (scripts/web.sh build makes one)")
    handler = functools.partial(SiteHandler, directory=os.path.abspath(args.site))
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as error:
        print(f"serve.py: cannot listen on 127.0.0.1:{args.port}: {error.strerror}", file=sys.stderr)
        return 1
    server.quiet = args.quiet
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
