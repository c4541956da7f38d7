#!/usr/bin/python3
"""pyftpdlib on 127.0.0.1 with a throttle, for Yarnholt's slow-line tests.

Serves ROOT to one user (read and write) and behaves as told:

  --read-limit B     the server takes at most B bytes a second of an upload, in bursts
                     of a quarter of that four times a second
  --bursts F         F bursts a second instead of four (20: a steady reader; 0.5: one
                     burst every two seconds)
  --write-limit B    it sends at most B bytes a second of a download, the same way
  --rcvbuf N         data connections get a receive buffer of N bytes (SO_RCVBUF)
  --refuse-noop      NOOP is answered "502 Command not implemented."
  --mss N            data connections use segments of at most N bytes (loopback's 64 kB
                     segments would let a slow reader's window open only every 64 kB)
  --stall-after N    an upload stops being read after N bytes (logged "STALLED after N")

Says "ftpthrottle: listening on 127.0.0.1:PORT" on standard error once it listens; logs
every command it gets to --log (the password masked).
"""
import argparse
import logging
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, PassiveDTP, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

sys.dont_write_bytecode = True

p = argparse.ArgumentParser()
p.add_argument("--port", type=int, default=0)
p.add_argument("--root", required=True)
p.add_argument("--user", default="obs")
p.add_argument("--password", default="S3cr3t-Pw!")
p.add_argument("--read-limit", type=int, default=0)
p.add_argument("--write-limit", type=int, default=0)
p.add_argument("--bursts", type=float, default=4)
p.add_argument("--rcvbuf", type=int, default=0)
p.add_argument("--refuse-noop", action="store_true")
p.add_argument("--mss", type=int, default=0)
p.add_argument("--stall-after", type=int)
p.add_argument("--log")
args = p.parse_args()


class Dtp(ThrottledDTPHandler):
    read_limit = args.read_limit
    write_limit = args.write_limit

    def __init__(self, sock, cmd_channel):
        if args.rcvbuf:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
        super().__init__(sock, cmd_channel)
        limit = self.read_limit or self.write_limit
        if limit:
            self.ac_in_buffer_size = self.ac_out_buffer_size = max(512, int(limit / args.bursts))
        self._since = None
        self._moved = 0

    def _throttle_bandwidth(self, len_chunk, max_speed):
        # An even pace: after each burst the channel rests until the bytes so far are
        # due at the limit.
        now = time.monotonic()
        if self._since is None:
            self._since = now
        self._moved += len_chunk
        due = self._since + self._moved / max_speed
        if due > now:
            def unsleep():
                self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

            self.del_channel()
            self._cancel_throttler()
            self._throttler = self.ioloop.call_later(due - now, unsleep, _errback=self.handle_error)

    def handle_read(self):
        super().handle_read()
        got = self.tot_bytes_received
        if args.stall_after is not None and got >= args.stall_after:
            if args.log:
                with open(args.log, "a") as f:
                    f.write("STALLED after %d\n" % got)
            # Never read again; the connection stays open.
            self._cancel_throttler()
            self.del_channel()
            self.handle_read = self.handle_read_event = lambda: None

    handle_read_event = handle_read  # the base class binds its own


class Passive(PassiveDTP):
    def listen(self, num):
        if args.mss:
            self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, args.mss)
        return super().listen(num)


class Handler(FTPHandler):
    dtp_handler = Dtp
    passive_dtp = Passive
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
