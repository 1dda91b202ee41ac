#!/usr/bin/env python3
"""An FTP server for the transfer tests, on loopback: user "user" with
password "secret" and anonymous read access to ROOT. Prints "PORT <n>"
once it listens. With --no-active the server refuses PORT and EPRT, as a
server behind a firewall that allows passive mode only. With --only
USER:PASSWORD that login is the only way in (no anonymous access). With
--hosts A,B,... it listens at one port on each of those addresses (for
example 127.0.0.1 and 127.0.0.2, two hosts of one machine) instead of
127.0.0.1 alone. With --record FILE it appends a line for each USER and
PASS it gets to FILE: "<address> USER <name>" and "<address> PASS
<password>", the address being the one the login came to."""
import argparse
import errno
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class NoActiveHandler(FTPHandler):
    def ftp_PORT(self, line):
        self.respond("502 Active mode is not allowed here.")

    def ftp_EPRT(self, line):
        self.respond("502 Active mode is not allowed here.")


def recording(base, path):
    class RecordingHandler(base):
        def note(self, command, line):
            with open(path, "a") as record:
                record.write("%s %s %s\n" % (self.socket.getsockname()[0], command, line))

        def ftp_USER(self, line):
            self.note("USER", line)
            return base.ftp_USER(self, line)

        def ftp_PASS(self, line):
            self.note("PASS", line)
            return base.ftp_PASS(self, line)

    return RecordingHandler


def listen(hosts, handler):
    """Servers on each host at one port, sharing the default loop; the port
    is chosen on the first host and tried again when another host has it."""
    for _ in range(50):
        servers = []
        try:
            port = 0
            for host in hosts:
                server = FTPServer((host, port), handler)
                servers.append(server)
                port = server.address[1]
            return servers
        except OSError as error:
            for server in servers:
                server.close()
            if error.errno != errno.EADDRINUSE:
                raise
    raise OSError(errno.EADDRINUSE, "no port free on every host")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--no-active", action="store_true")
    parser.add_argument("--only", metavar="USER:PASSWORD")
    parser.add_argument("--hosts", default="127.0.0.1")
    parser.add_argument("--record", metavar="FILE")
    args = parser.parse_args()
    authorizer = DummyAuthorizer()
    if args.only:
        user, password = args.only.split(":", 1)
        authorizer.add_user(user, password, args.root, perm="elr")
    else:
        authorizer.add_user("user", "secret", args.root, perm="elr")
        authorizer.add_anonymous(args.root, perm="elr")
    handler = NoActiveHandler if args.no_active else FTPHandler
    if args.record:
        handler = recording(handler, args.record)
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    # A refused login is answered at once, not after pyftpdlib's 3 s.
    handler.auth_failed_timeout = 0
    servers = listen(args.hosts.split(","), handler)
    print("PORT %d" % servers[0].address[1], flush=True)
    servers[0].serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
