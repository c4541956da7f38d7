#!/usr/bin/python3
"""pyftpdlib on 127.0.0.1 with a throttle, for Yarnholt's slow-line tests.

Serves ROOT to one user (read and write) and behaves as told:

  --read-limit B     the server takes at most B bytes a second of an upload
  --write-limit B    it sends at most B bytes a second of a download
  --rcvbuf N         data connections get a receive buffer of N bytes (SO_RCVBUF)
  --refuse-noop      NOOP is answered "502 Command not implemented."

Says "ftpthrottle: listening on 127.0.0.1:PORT" on standard error once it listens; logs
every command it gets to --log (the password masked).
"""
import argparse
import logging
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

sys.dont_write_bytecode = True

p = argparse.ArgumentParser()
p.add_argument("--port", type=int, default=0)
p.add_argument("--root", required=True)
p.add_argument("--user", default="obs")
p.add_argument("--password", default="S3cr3t-Pw!")
p.add_argument("--read-limit", type=int, default=0)
p.add_argument("--write-limit", type=int, default=0)
p.add_argument("--rcvbuf", type=int, default=0)
p.add_argument("--refuse-noop", action="store_true")
p.add_argument("--log")
args = p.parse_args()


class Dtp(ThrottledDTPHandler):
    read_limit = args.read_limit
    write_limit = args.write_limit

    def __init__(self, sock, cmd_channel):
        if args.rcvbuf:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
        super().__init__(sock, cmd_channel)


class Handler(FTPHandler):
    dtp_handler = Dtp
    # A slow upload takes as long as it takes; only a dead one ends.
    timeout = 0

    def pre_process_command(self, line, cmd, arg):
        if args.log:
            with open(args.log, "a") as f:
                f.write(("PASS ****" if cmd == "PASS" else line) + "\n")
        super().pre_process_command(line, cmd, arg)

    def ftp_NOOP(self, line):
        if args.refuse_noop:
            self.respond("502 Command not implemented.")
        else:
            super().ftp_NOOP(line)


logging.basicConfig(level=logging.WARNING)
auth = DummyAuthorizer()
auth.add_user(args.user, args.password, args.root, perm="elradfmwMT")
Handler.authorizer = auth
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", args.port), Handler)
sys.stderr.write("ftpthrottle: listening on 127.0.0.1:%d\n" % server.socket.getsockname()[1])
sys.stderr.flush()
server.serve_forever()
