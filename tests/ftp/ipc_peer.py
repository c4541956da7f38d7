#!/usr/bin/python3
"""An independent peer of Yarnholt's request channel, written from the byte layout only.

Usage: ipc_peer.py CHANNEL FILE

Waits for a client's UPLOAD frame in the client ring and checks its fields, then writes
an UPLOAD request of its own for FILE and waits for the master's acknowledgement and
result. Exit status 0 when all of that went as the layout says. Its waits stretch with
SUITE_TEST_PATIENCE as the C++ tests' do (tests/support/Patience.h).
"""
import ctypes
import mmap
import os
import struct
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from patience import wide  # noqa: E402

HEADER, RING, CAPACITY = 48, 16000, 15948
SIGNATURE = b"YaRnHo IpC Interface"
GRAN = mmap.ALLOCATIONGRANULARITY
STRIDE = (RING + GRAN - 1) // GRAN * GRAN

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.sem_open.restype = ctypes.c_void_p
libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int]
libc.sem_wait.argtypes = [ctypes.c_void_p]
libc.sem_post.argtypes = [ctypes.c_void_p]


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def name(base):
    return "%s.%d" % (base, os.geteuid())


def header(view):
    sig = bytes(view[0:20])
    vals = struct.unpack_from("<7I", view, 20)
    return sig, dict(zip(["stamp", "activity", "size", "write", "read", "capacity", "free"], vals))


def read_area(view, pos, n):
    out = bytearray()
    for i in range(n):
        out.append(view[HEADER + (pos + i) % CAPACITY])
    return bytes(out)


def frames(view):
    """Every frame kept in a ring, oldest first."""
    _, h = header(view)
    pos, used, out = h["read"], CAPACITY - h["free"], []
    seen = 0
    while seen < used:
        length = struct.unpack("<I", read_area(view, pos, 4))[0]
        if length < 20 or length > 2048:
            fail("frame length %d out of range" % length)
        out.append(read_area(view, pos, length))
        pos, seen = (pos + length) % CAPACITY, seen + length
    return out


def field(data, off, width):
    raw = data[off:off + width]
    return raw.split(b"\0", 1)[0].decode()


def main():
    channel, upload = sys.argv[1], sys.argv[2]
    fd = os.open("/dev/shm/" + name(channel), os.O_RDWR)
    st = os.fstat(fd)
    if st.st_uid != os.geteuid() or st.st_mode & 0o077:
        fail("mapping not private: %o" % st.st_mode)
    mem = mmap.mmap(fd, 2 * STRIDE)
    master, client = memoryview(mem)[0:RING], memoryview(mem)[STRIDE:STRIDE + RING]
    for view in (master, client):
        sig, h = header(view)
        if sig != SIGNATURE or h["size"] != RING or h["capacity"] != CAPACITY:
            fail("header %r %r" % (sig, h))

    # A client's UPLOAD request: 625 bytes, kind 2, type 5, n 585.
    deadline, found = time.monotonic() + wide(3), None
    while time.monotonic() < deadline and not found:
        for f in frames(client):
            length, kind, pid, _, seq = struct.unpack_from("<5I", f, 0)
            if kind == 2 and pid != os.getpid() and struct.unpack_from("<I", f, 20)[0] == 5:
                found = f
        time.sleep(0.1)
    if not found:
        fail("no client frame")
    length, kind, pid, echo, seq = struct.unpack_from("<5I", found, 0)
    mtype, week, secs, n = struct.unpack_from("<IIdI", found, 20)
    if length != 625 or n != 585 or echo != 0 or seq < 1 or secs != int(secs):
        fail("client frame fields %r" % ((length, n, echo, seq, secs),))
    data = found[40:]
    site, path, local = field(data, 0, 65), field(data, 65, 260), field(data, 325, 260)
    if site != "S" or not local.endswith("client.bin") or path != "/":
        fail("client request %r" % ((site, path, local),))
    print("client frame ok:", length, site, path, local)

    # Our own request, written as a client writes: under the client ring's semaphore.
    sem = libc.sem_open(("/" + name("CS_" + channel)).encode(), 0)
    if not sem:
        fail("sem_open errno %d" % ctypes.get_errno())
    payload = bytearray(585)
    payload[0:1] = b"S"
    payload[65:66] = b"/"
    payload[325:325 + len(upload)] = upload.encode()
    my_seq = 1
    body = struct.pack("<IIdI", 5, week, float(int(secs)), 585) + bytes(payload)
    frame = struct.pack("<5I", 20 + len(body), 2, os.getpid(), 0, my_seq) + body
    assert len(frame) == 625
    libc.sem_wait(sem)
    _, h = header(client)
    while h["free"] < len(frame):
        old = struct.unpack("<I", read_area(client, h["read"], 4))[0]
        h["read"], h["free"] = (h["read"] + old) % CAPACITY, h["free"] + old
    for i, b in enumerate(frame):
        client[HEADER + (h["write"] + i) % CAPACITY] = b
    h["write"] = (h["write"] + len(frame)) % CAPACITY
    h["activity"] += 1
    h["free"] -= len(frame)
    struct.pack_into("<7I", client, 20, h["stamp"], h["activity"], h["size"], h["write"], h["read"],
                     h["capacity"], h["free"])
    libc.sem_post(sem)

    # The master acknowledges (a 20-byte reply echoing our pid and number), then reports.
    deadline, acked, done = time.monotonic() + wide(15), False, None
    while time.monotonic() < deadline and done is None:
        for f in frames(master):
            length, kind, pid, echo, seq = struct.unpack_from("<5I", f, 0)
            if kind == 0 and echo == os.getpid() and seq == my_seq and length == 20:
                acked = True
            if kind == 2 and struct.unpack_from("<I", f, 20)[0] == 6:
                cpid, cseq, result = struct.unpack_from("<3I", f, 40)
                if cpid == os.getpid() and cseq == my_seq and length == 52:
                    done = result
        time.sleep(0.1)
    if not acked or done != 0:
        fail("acknowledged %r, result %r" % (acked, done))
    print("request acknowledged and carried out")


main()
