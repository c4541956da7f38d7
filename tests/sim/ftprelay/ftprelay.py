#!/usr/bin/python3
"""A slow line in front of an FTP server on 127.0.0.1, for Yarnholt's upload tests.

Forwards the control connection to --to PORT and every data connection the server
offers (its 227 and 229 replies are rewritten to a port of the relay's), passing at most
--rate bytes a second in each direction of a data connection, a few bytes every 10 ms.

  --mss N            the relay's data side takes segments of at most N bytes (as a real
                     line does; loopback's 64 kB segments open a slow window only in 64 kB)
  --rcvbuf N         the relay's data side gets a receive buffer of N bytes (SO_RCVBUF)
  --stall-after N    an upload stops being read after N bytes (logged "STALLED after N")

Says "ftprelay: listening on 127.0.0.1:PORT" on standard error once it listens; logs
what it did to --log.
"""
import argparse
import re
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True

p = argparse.ArgumentParser()
p.add_argument("--port", type=int, default=0)
p.add_argument("--to", type=int, required=True)
p.add_argument("--rate", type=int, required=True)
p.add_argument("--mss", type=int, default=0)
p.add_argument("--rcvbuf", type=int, default=0)
p.add_argument("--stall-after", type=int)
p.add_argument("--log")
args = p.parse_args()
lock = threading.Lock()


def log(text):
    if args.log:
        with lock, open(args.log, "a") as f:
            f.write(text + "\n")


def both_ways(client, server, up, down):
    """Runs the two directions of a connection pair to their ends, then closes both."""
    threads = [threading.Thread(target=f, daemon=True) for f in (up, down)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    client.close()
    server.close()


def end_sending(sock):
    try:
        sock.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def paced(src, dst, upload):
    """Copies src to dst at args.rate bytes a second; ends dst's sending at src's end."""
    t0 = time.monotonic()
    moved = 0
    try:
        while True:
            if upload and args.stall_after is not None and moved >= args.stall_after:
                log("STALLED after %d" % moved)
                while True:
                    time.sleep(3600)
            allowed = int(args.rate * (time.monotonic() - t0)) - moved
            if allowed < 1:
                time.sleep(0.01)
                continue
            if upload and args.stall_after is not None:
                allowed = min(allowed, args.stall_after - moved)
            data = src.recv(min(allowed, 65536))
            if not data:
                break
            dst.sendall(data)
            moved += len(data)
    except OSError:
        pass
    log("%s %d bytes" % ("UP" if upload else "DOWN", moved))
    end_sending(dst)


def data_port(upstream_port):
    ls = socket.socket()
    if args.mss:
        ls.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, args.mss)
    if args.rcvbuf:
        ls.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
    ls.bind(("127.0.0.1", 0))
    ls.listen(1)

    def serve():
        ls.settimeout(60)
        try:
            client, _ = ls.accept()
        except OSError:
            return
        finally:
            ls.close()
        server = socket.create_connection(("127.0.0.1", upstream_port))
        both_ways(client, server, lambda: paced(client, server, True), lambda: paced(server, client, False))

    threading.Thread(target=serve, daemon=True).start()
    return ls.getsockname()[1]


def replies(server, client):
    buf = b""
    try:
        while True:
            data = server.recv(4096)
            if not data:
                break
            buf += data
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                text = line.decode("latin-1")
                m = re.match(r"227 .*\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", text)
                if m:
                    port = data_port(int(m.group(5)) * 256 + int(m.group(6)))
                    text = "227 Entering passive mode (127,0,0,1,%d,%d).\r" % (port // 256, port % 256)
                m = re.match(r"229 .*\(\|\|\|(\d+)\|\)", text)
                if m:
                    text = "229 Entering extended passive mode (|||%d|).\r" % data_port(int(m.group(1)))
                client.sendall(text.encode("latin-1") + b"\n")
    except OSError:
        pass
    end_sending(client)


def commands(client, server):
    try:
        while True:
            data = client.recv(4096)
            if not data:
                break
            server.sendall(data)
    except OSError:
        pass
    end_sending(server)


def session(client):
    server = socket.create_connection(("127.0.0.1", args.to))
    both_ways(client, server, lambda: replies(server, client), lambda: commands(client, server))


ls = socket.socket()
ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
ls.bind(("127.0.0.1", args.port))
ls.listen(16)
sys.stderr.write("ftprelay: listening on 127.0.0.1:%d\n" % ls.getsockname()[1])
sys.stderr.flush()
while True:
    c, _ = ls.accept()
    threading.Thread(target=session, args=(c,), daemon=True).start()
