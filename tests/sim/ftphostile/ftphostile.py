#!/usr/bin/python3
"""A small hostile FTP server for Yarnholt's program tests.

Serves DIR as "/" on 127.0.0.1:PORT to any user and password, with the login directory
LOGIN (created under DIR), and misbehaves as told:

  --cwd-delay S          every CWD is answered only after S seconds
  --stall-after N        a STOR stops reading after N bytes and the server says nothing more
  --die-after N          the whole server ends (as if killed) once a STOR has N bytes
  --disk-full-after N    a STOR stops after N bytes and answers "452 disk full"; the part
                         already received stays in the file
  --stor-refuse REPLY    a STOR of a name that exists is refused with REPLY before any data
                         (e.g. "550 overwrite not allowed"); the file stays as it was
  --pwd-bare             PWD answers without quotes: 257 /home/u
  --rcvbuf N             data connections get a receive buffer of N bytes (SO_RCVBUF), so
                         that what the kernel holds for the server does not follow the load
  --stor-fail-whole REPLY a STOR is written to a temporary file, taken whole, then answered
                         with REPLY (e.g. "451 local error") and dropped; an earlier file
                         of the name stays as it was
  --data-close-after N   a STOR's data connection is closed after N bytes and the transfer
                         answered "226 Transfer complete" all the same
  --data-close-delay S   with --data-close-after, the close comes S seconds after the Nth
                         byte was read (what the client sends meanwhile lies unread)
  --data-shut-write      the server shuts its sending side of a STOR's data connection as
                         soon as it opens (it reads on to the end)
  --no-size              SIZE is answered "502 Command not implemented."

Every command is written to --log, one line each, the password masked, flushed at once.
The wait for a client's data connection stretches with SUITE_TEST_PATIENCE, as the tests'
waits do (tests/support/Patience.h); the misbehaviour's own delays do not.
"""
import argparse
import os
import posixpath
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from patience import wide  # noqa: E402

args = None
log_lock = threading.Lock()


def log(line):
    with log_lock:
        with open(args.log, "a") as f:
            f.write(line + "\n")


class Session(threading.Thread):
    def __init__(self, conn):
        super().__init__(daemon=True)
        self.conn = conn
        self.cwd = args.login
        self.pasv = None

    def send(self, text):
        self.conn.sendall((text + "\r\n").encode())

    def real(self, vpath):
        return os.path.join(args.root, vpath.lstrip("/"))

    def resolve(self, arg):
        p = posixpath.normpath(posixpath.join(self.cwd, arg or "."))
        if not p.startswith("/"):
            p = "/" + p
        return "/" if p.startswith("//") else p

    def open_data(self):
        if not self.pasv:
            return None
        # What a quiet machine needs, stretched as the tests stretch their waits.
        self.pasv.settimeout(wide(1.0))
        try:
            data, _ = self.pasv.accept()
        except OSError:
            return None
        finally:
            self.pasv.close()
            self.pasv = None
        return data

    def listing(self, path):
        out = []
        for name in sorted(os.listdir(path)):
            full = os.path.join(path, name)
            kind = "d" if os.path.isdir(full) else "-"
            size = os.path.getsize(full)
            out.append("%srwxr-xr-x 1 u g %d Jan 01 00:00 %s" % (kind, size, name))
        return ("\r\n".join(out) + ("\r\n" if out else "")).encode()

    def stor(self, vpath):
        if args.stor_refuse and os.path.exists(self.real(vpath)):
            if self.pasv:
                self.pasv.close()
                self.pasv = None
            self.send(args.stor_refuse)
            return
        data = self.open_data()
        if data is None:
            self.send("425 No data connection")
            return
        self.send("150 Ok to send data")
        if args.data_shut_write:
            data.shutdown(socket.SHUT_WR)
        got = 0
        target = self.real(vpath) + (".upload-tmp" if args.stor_fail_whole else "")
        with open(target, "wb") as f:
            while True:
                limit = None
                for n in (args.stall_after, args.die_after, args.disk_full_after, args.data_close_after):
                    if n is not None and n >= got:
                        limit = n if limit is None else min(limit, n)
                want = 65536 if limit is None else max(0, min(65536, limit - got))
                if want == 0:
                    f.flush()
                    if args.die_after is not None and got >= args.die_after:
                        log("DIED after %d bytes" % got)
                        os._exit(3)
                    if args.stall_after is not None and got >= args.stall_after:
                        log("STALLED after %d bytes" % got)
                        time.sleep(3600)
                    if args.disk_full_after is not None and got >= args.disk_full_after:
                        data.close()
                        self.send("452 Insufficient storage space (disk full)")
                        return
                    if args.data_close_after is not None and got >= args.data_close_after:
                        time.sleep(args.data_close_delay)
                        log("CLOSED after %d bytes" % got)
                        data.close()
                        self.send("226 Transfer complete")
                        return
                chunk = data.recv(want)
                if not chunk:
                    break
                f.write(chunk)
                got += len(chunk)
        data.close()
        if args.stor_fail_whole:
            os.remove(target)
            self.send(args.stor_fail_whole)
            return
        self.send("226 Transfer complete")

    def run(self):
        try:
            self.send("220 hostile ready")
            f = self.conn.makefile("rb")
            for raw in f:
                line = raw.decode(errors="replace").rstrip("\r\n")
                cmd, _, arg = line.partition(" ")
                cmd = cmd.upper()
                log("PASS ****" if cmd == "PASS" else line)
                if cmd == "USER":
                    self.send("331 Password please")
                elif cmd == "PASS":
                    self.send("230 Logged in")
                elif cmd == "SYST":
                    self.send("215 UNIX Type: L8")
                elif cmd in ("FEAT",):
                    self.send("211 End")
                elif cmd in ("TYPE", "OPTS", "NOOP", "MODE", "STRU"):
                    self.send("200 Ok")
                elif cmd == "PWD":
                    if args.pwd_bare:
                        self.send("257 %s is the current directory" % self.cwd)
                    else:
                        self.send('257 "%s" is the current directory' % self.cwd)
                elif cmd in ("CWD", "CDUP"):
                    if args.cwd_delay:
                        time.sleep(args.cwd_delay)
                    p = self.resolve(".." if cmd == "CDUP" else arg)
                    if os.path.isdir(self.real(p)):
                        self.cwd = p
                        self.send("250 Ok")
                    else:
                        self.send("550 No such directory")
                elif cmd == "MKD":
                    p = self.resolve(arg)
                    try:
                        os.mkdir(self.real(p))
                        self.send('257 "%s" created' % p)
                    except OSError:
                        self.send("550 Cannot create")
                elif cmd == "RMD":
                    try:
                        os.rmdir(self.real(self.resolve(arg)))
                        self.send("250 Removed")
                    except OSError:
                        self.send("550 Cannot remove")
                elif cmd == "DELE":
                    try:
                        os.remove(self.real(self.resolve(arg)))
                        self.send("250 Deleted")
                    except OSError:
                        self.send("550 Cannot delete")
                elif cmd == "SIZE" and args.no_size:
                    self.send("502 Command not implemented.")
                elif cmd == "SIZE":
                    p = self.real(self.resolve(arg))
                    if os.path.isfile(p):
                        self.send("213 %d" % os.path.getsize(p))
                    else:
                        self.send("550 No such file")
                elif cmd in ("EPSV", "PASV"):
                    s = socket.socket()
                    if args.rcvbuf:
                        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
                    s.bind(("127.0.0.1", 0))
                    s.listen(1)
                    self.pasv = s
                    port = s.getsockname()[1]
                    if cmd == "EPSV":
                        self.send("229 Entering Extended Passive Mode (|||%d|)" % port)
                    else:
                        self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
                elif cmd in ("LIST", "NLST"):
                    data = self.open_data()
                    if data is None:
                        self.send("425 No data connection")
                        continue
                    self.send("150 Here comes the listing")
                    data.sendall(self.listing(self.real(self.cwd)))
                    data.close()
                    self.send("226 Done")
                elif cmd == "STOR":
                    self.stor(self.resolve(arg))
                elif cmd == "RETR":
                    p = self.real(self.resolve(arg))
                    if not os.path.isfile(p):
                        self.send("550 No such file")
                        continue
                    data = self.open_data()
                    self.send("150 Sending")
                    with open(p, "rb") as src:
                        data.sendall(src.read())
                    data.close()
                    self.send("226 Done")
                elif cmd == "QUIT":
                    self.send("221 Bye")
                    break
                else:
                    self.send("502 Not implemented")
        except OSError:
            pass
        finally:
            self.conn.close()


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--login", default="/")
    p.add_argument("--log", required=True)
    p.add_argument("--cwd-delay", type=float, default=0)
    p.add_argument("--stall-after", type=int)
    p.add_argument("--die-after", type=int)
    p.add_argument("--disk-full-after", type=int)
    p.add_argument("--stor-fail-whole")
    p.add_argument("--stor-refuse")
    p.add_argument("--pwd-bare", action="store_true")
    p.add_argument("--rcvbuf", type=int)
    p.add_argument("--data-close-after", type=int)
    p.add_argument("--data-close-delay", type=float, default=0)
    p.add_argument("--data-shut-write", action="store_true")
    p.add_argument("--no-size", action="store_true")
    args = p.parse_args()
    os.makedirs(os.path.join(args.root, args.login.lstrip("/")), exist_ok=True)
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", args.port))
    srv.listen(16)
    # The tests wait for this line, not for the port to answer.
    print("ftphostile: listening on 127.0.0.1:%d" % srv.getsockname()[1], file=sys.stderr, flush=True)
    while True:
        conn, _ = srv.accept()
        Session(conn).start()


if __name__ == "__main__":
    sys.exit(main())
