#!/usr/bin/env python3
"""A scripted HTTP server for the transfer tests' faults, on loopback.

Prints "PORT <n>" once it listens. Paths (sizes in bytes; bodies are the
pattern of body()):
  /drop/<sent>/<size>     announces size, sends `sent` bytes, closes
  /stall/<sent>/<size>    announces size, sends `sent` bytes, then nothing
  /stallheaders           accepts and never answers
  /norange/<size>         always 200 with the whole body, Range ignored
  /chunked/<size>         chunked body without a length
  /drip/<rate>            chunked body without end, `rate` bytes a second
  /endless                chunked body without end, as fast as it goes
  /endless/<length>       the same, announcing a Content-Length
  /headonly/<size>        HEAD gives the size; a GET is refused (403)
  /loop                   redirects to itself
  /tofile                 redirects to file:///etc/hostname
  /status/<code>          answers with that status and a short body
  /notfound               404 with a body
  /changing/<size>        each request serves the next version: another
                          body and another Last-Modified
  /login/redirect         401 until Basic credentials come, then a redirect
                          to /whoami on the host name "localhost"
  /whoami                 200, body "auth" or "none" as Authorization came
  /badresume/<kind>/<size>
                          without Range the whole body (with Last-Modified);
                          a range request is answered wrongly, as kind says:
                          "from0" 206 with the whole body from byte 0,
                          "norange" 206 of the rest without Content-Range,
                          "416", "503", or "200" (the whole body again)
  /requests/<path>        how many requests /<path> has had (query included)
  /count                  the number of proxy requests so far
  /pattern/<version>/<size>
                          200 with body(size, version) and its length,
                          over a kept-alive connection; HEAD gives the length
  /connections            the number of connections accepted so far
Any request for an absolute URL (as a client sends to a proxy) is answered
407 with a Basic challenge, and counted. HEAD is refused (501) but for
/headonly and /pattern.
"""
import http.server
import socketserver
import sys
import threading
import time
from email.utils import formatdate

proxy_requests = 0
connections = 0
versions = {}
requests = {}
lock = threading.Lock()


def body(size, version=0):
    pattern = bytes((i * 7 + version * 13) % 251 for i in range(251))
    return (pattern * (size // 251 + 1))[:size]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, data, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_forever(self, rate, length=None):
        self.send_response(200)
        if length is None:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        chunk = body(max(1, rate // 10) if rate else 65536)
        framed = chunk if length is not None else b"%x\r\n%s\r\n" % (len(chunk), chunk)
        try:
            while True:
                self.wfile.write(framed)
                self.wfile.flush()
                if rate:
                    time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def do_HEAD(self):
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        if len(parts) == 2 and parts[0] == "headonly":
            self.send_response(200)
            self.send_header("Content-Length", parts[1])
            self.end_headers()
            return
        if len(parts) == 3 and parts[0] == "pattern":
            self.send_response(200)
            self.send_header("Content-Length", parts[2])
            self.end_headers()
            return
        self.send_error(501)

    def do_GET(self):
        global proxy_requests
        if self.path.startswith("http://") or self.path.startswith("https://"):
            with lock:
                proxy_requests += 1
            self.send_body(407, b"proxy login needed",
                           [("Proxy-Authenticate", 'Basic realm="proxy"')])
            return
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        kind = parts[0] if parts else ""
        with lock:
            requests[self.path] = requests.get(self.path, 0) + 1
        if kind == "requests":
            with lock:
                count = requests.get(self.path[len("/requests"):], 0)
            self.send_body(200, str(count).encode())
            return
        if kind == "badresume":
            answer, size = parts[1], int(parts[2])
            data = body(size)
            modified = formatdate(1700000000, usegmt=True)
            headers = [("Last-Modified", modified), ("Accept-Ranges", "bytes")]
            wanted = self.headers.get("Range")
            start = int(wanted.split("=")[1].split("-")[0]) if wanted else 0
            if not wanted or answer == "200":
                self.send_body(200, data, headers)
            elif answer == "from0":
                headers.append(("Content-Range", "bytes 0-%d/%d" % (size - 1, size)))
                self.send_body(206, data, headers)
            elif answer == "norange":
                self.send_body(206, data[start:], headers)
            elif answer == "416":
                self.send_body(416, b"", headers + [("Content-Range", "bytes */%d" % size)])
            else:
                self.send_body(int(answer), b"try later", [("Retry-After", "1")])
            return
        if kind in ("drop", "stall"):
            sent, size = int(parts[1]), int(parts[2])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.send_header("Last-Modified", formatdate(1700000000, usegmt=True))
            self.end_headers()
            self.wfile.write(body(size)[:sent])
            self.wfile.flush()
            if kind == "stall":
                time.sleep(30)
            self.close_connection = True
            return
        if kind == "stallheaders":
            time.sleep(30)
            self.close_connection = True
            return
        if kind == "norange":
            size = int(parts[1])
            self.send_body(200, body(size),
                           [("Last-Modified", formatdate(1700000000, usegmt=True))])
            return
        if kind == "chunked":
            size = int(parts[1])
            data = body(size)
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, size, 4000):
                chunk = data[start:start + 4000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
            return
        if kind == "drip":
            self.send_forever(int(parts[1]))
            return
        if kind == "endless":
            self.send_forever(0, int(parts[1]) if len(parts) > 1 else None)
            return
        if kind == "tofile":
            self.send_body(302, b"", [("Location", "file:///etc/hostname")])
            return
        if kind == "status":
            self.send_body(int(parts[1]), b"status body")
            return
        if kind == "loop":
            self.send_body(302, b"", [("Location", "/loop")])
            return
        if kind == "headonly":
            self.send_body(403, b"a GET was not expected")
            return
        if kind == "notfound":
            self.send_body(404, b"<html>no such file here</html>")
            return
        if kind == "changing":
            size = int(parts[1])
            with lock:
                version = versions.get(self.path, 0) + 1
                versions[self.path] = version
            data = body(size, version)
            modified = formatdate(1700000000 + version * 3600, usegmt=True)
            headers = [("Last-Modified", modified), ("Accept-Ranges", "bytes")]
            wanted = self.headers.get("Range")
            if_range = self.headers.get("If-Range")
            if wanted and (if_range is None or if_range == modified):
                start = int(wanted.split("=")[1].split("-")[0])
                headers.append(("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size)))
                self.send_body(206, data[start:], headers)
            else:
                self.send_body(200, data, headers)
            return
        if kind == "login":
            if not self.headers.get("Authorization"):
                self.send_body(401, b"login", [("WWW-Authenticate", 'Basic realm="test"')])
                return
            port = self.server.server_address[1]
            self.send_body(302, b"", [("Location", "http://localhost:%d/whoami" % port)])
            return
        if kind == "whoami":
            self.send_body(200, b"auth" if self.headers.get("Authorization") else b"none")
            return
        if kind == "count":
            with lock:
                self.send_body(200, str(proxy_requests).encode())
            return
        if kind == "pattern":
            self.send_body(200, body(int(parts[2]), int(parts[1])))
            return
        if kind == "connections":
            with lock:
                count = connections
            self.send_body(200, str(count).encode())
            return
        self.send_body(404, b"unknown fault")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def process_request(self, request, client_address):
        global connections
        with lock:
            connections += 1
        super().process_request(request, client_address)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
