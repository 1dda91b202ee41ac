#!/usr/bin/env python3
"""An FTP server for the transfer tests, on loopback: user "user" with
password "secret" and anonymous read access to ROOT. Prints "PORT <n>"
once it listens. With --no-active the server refuses PORT and EPRT, as a
server behind a firewall that allows passive mode only. With --only
USER:PASSWORD that login is the only way in (no anonymous access)."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class NoActiveHandler(FTPHandler):
    def ftp_PORT(self, line):
        self.respond("502 Active mode is not allowed here.")

    def ftp_EPRT(self, line):
        self.respond("502 Active mode is not allowed here.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--no-active", action="store_true")
    parser.add_argument("--only", metavar="USER:PASSWORD")
    args = parser.parse_args()
    authorizer = DummyAuthorizer()
    if args.only:
        user, password = args.only.split(":", 1)
        authorizer.add_user(user, password, args.root, perm="elr")
    else:
        authorizer.add_user("user", "secret", args.root, perm="elr")
        authorizer.add_anonymous(args.root, perm="elr")
    handler = NoActiveHandler if args.no_active else FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
