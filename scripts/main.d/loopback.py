#!/usr/bin/env python3
"""Loopback peers of the main job: an HTTP server for the release folder and an SNTP responder.

    loopback.py http FOLDER PORTFILE   serves FOLDER on 127.0.0.1, an ephemeral port
    loopback.py sntp PORTFILE          answers time requests on 127.0.0.1, an ephemeral port

Each writes its port into PORTFILE once it listens, then serves until it is stopped.
"""
import functools
import http.server
import os
import socket
import struct
import sys
import time


def announce(portfile, port):
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.replace(tmp, portfile)


def serve_http(folder, portfile):
    log_file = os.path.join(os.path.dirname(os.path.abspath(portfile)), "http.log")

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_request(self, code="-", size="-"):
            with open(log_file, "a") as log:
                log.write("GET %s %s\n" % (self.path, code))

        def log_message(self, fmt, *args):
            pass

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    announce(portfile, server.server_address[1])
    server.serve_forever()


def serve_sntp(portfile):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    announce(portfile, sock.getsockname()[1])
    ntp_epoch = 2208988800
    while True:
        data, peer = sock.recvfrom(512)
        if len(data) < 48:
            continue
        now = time.time() + ntp_epoch
        stamp = struct.pack("!II", int(now), int((now % 1) * 2**32))
        # Mode 4 (server), version 4, stratum 2; the request's transmit time as originate.
        reply = bytes([(4 << 3) | 4, 2, 6, 0xEC]) + bytes(20) + data[40:48] + stamp + stamp
        sock.sendto(reply, peer)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "http":
        serve_http(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "sntp":
        serve_sntp(sys.argv[2])
    else:
        sys.exit(__doc__)
