#!/usr/bin/env python3
"""FTP clients for the exchange server's tests: ftplib sessions and raw dialogues.

  ftp_client.py retr HOST PORT USER PASS MODE NAME [NAME...]  -> writes each file to
      stdout as a length line then the bytes (MODE: pasv or active; with "-ascii" the
      transfer runs in TYPE A and the bytes are taken as they arrive)
  ftp_client.py stor HOST PORT USER PASS MODE FILE [HOLD]     -> uploads FILE, then waits
      HOLD seconds before QUIT (to overlap with another upload)
  ftp_client.py talk HOST PORT LINE...                        -> sends each line raw and
      prints the reply to it (the greeting first), one reply per output line
  ftp_client.py hostile HOST PORT SIZE_FILE                   -> hostile clients, then a real
      panel session from another address while 200 idle connections stay open; prints one
      "name: outcome" line per case
  ftp_client.py linger HOST PORT LINE...                      -> like talk, then prints what
      else comes until the server closes, and after how long
  ftp_client.py ports HOST PORT                               -> a passive fetch with a stranger
      at its data port first, then whether data ports stay open after their use
  ftp_client.py cut HOST PORT NAME UPLOAD                     -> a download of NAME reset after
      100 KiB and an upload reset after 500 bytes; prints the reply to each
  ftp_client.py drip HOST PORT SECONDS                        -> NOOP every SECONDS until the
      server closes; prints the replies and after how long it closed
  ftp_client.py deaf HOST PORT N SECONDS                      -> N clients that send commands
      and never read the replies, for SECONDS; prints how many were let in
  ftp_client.py panels HOST PORT N                            -> N panel sessions at once from
      one address; prints how many got "Prog.dat" whole
  ftp_client.py refusals HOST PORT N                          -> N connections one after another,
      each with a wrong password; prints the time each refusal took
  A NAME of the form "@S" in retr waits S seconds instead of fetching.
"""
import ftplib
import io
import socket
import struct
import sys
import time


def connect(host, port, user, password, mode):
    f = ftplib.FTP()
    f.connect(host, int(port), timeout=20)
    f.login(user, password)
    f.set_pasv(mode.startswith("pasv"))
    return f


def read_reply(sock_file):
    line = sock_file.readline().decode("latin-1").rstrip("\r\n")
    if len(line) > 3 and line[3] == "-":
        code = line[:3]
        while True:
            more = sock_file.readline().decode("latin-1").rstrip("\r\n")
            line += "|" + more
            if more.startswith(code + " ") or not more:
                break
    return line


def hostile(host, port, upload):
    port = int(port)

    def session():
        s = socket.create_connection((host, port), timeout=20)
        return s, s.makefile("rb")

    def closed(s, r):
        try:
            return r.readline() == b""
        except OSError:
            return True

    def reply_or_reset(r):
        try:
            return r.readline().decode().strip() or "reset"
        except OSError:
            return "reset"

    # A megabyte without a line end.
    s, r = session()
    r.readline()
    try:
        s.sendall(b"A" * (1 << 20))
    except OSError:
        pass
    print("long line:", reply_or_reset(r), "/ closed" if closed(s, r) else "/ open")
    s.close()

    # Garbage, then commands before a login.
    s, r = session()
    r.readline()
    s.sendall(bytes(range(256)) + b"\r\n\x00\xff\xfe\r\n")
    garbage = [r.readline().decode("latin-1").strip()[:3] for _ in range(3)]
    print("garbage:", " ".join(garbage))
    before = []
    for c in ["RETR Prog.dat", "PASV", "STOR x", "LIST", "SYST", "XYZZY", "PASS x"]:
        s.sendall(c.encode() + b"\r\n")
        before.append(r.readline().decode().strip()[:3])
    print("before login:", " ".join(before))
    s.close()

    # A password of 100 KiB.
    s, r = session()
    r.readline()
    s.sendall(b"USER Planwork\r\n")
    r.readline()
    try:
        s.sendall(b"PASS " + b"p" * (100 * 1024) + b"\r\n")
    except OSError:
        pass
    print("long password:", reply_or_reset(r)[:3], "/ closed" if closed(s, r) else "/ open")
    s.close()

    # A drop in the middle of an upload.
    f = ftplib.FTP()
    f.connect(host, port, timeout=20)
    f.login("Planwork", "TRKWFon")
    data = f.transfercmd("STOR Temp.dev")
    with open(upload, "rb") as u:
        data.sendall(u.read()[:500])
    f.sock.shutdown(socket.SHUT_RDWR)
    f.close()
    data.close()
    print("dropped upload: sent")

    # 200 idle connections stay open while a panel comes from another address.
    idle = []
    for _ in range(200):
        try:
            idle.append(socket.create_connection((host, port), timeout=20))
        except OSError:
            pass
    time.sleep(0.3)
    start = time.monotonic()
    f = ftplib.FTP(source_address=("127.0.0.2", 0))
    f.connect(host, port, timeout=20)
    f.login("Planwork", "TRKWFon")
    buf = io.BytesIO()
    f.retrbinary("RETR Prog.dat", buf.write)
    f.quit()
    print("panel: %d bytes in %.2f s" % (len(buf.getvalue()), time.monotonic() - start))
    refused = 0
    for c in idle:
        c.settimeout(5)
        try:
            if c.recv(100).startswith(b"421"):
                refused += 1
        except OSError:
            pass
        c.close()
    print("idle refused at once:", refused)


def is_open(host, port):
    try:
        socket.create_connection((host, port), timeout=2).close()
        return "open"
    except OSError:
        return "closed"


def ports(host, port):
    port = int(port)
    f = connect(host, port, "Planwork", "TRKWFon", "pasv")
    data_port = f.makepasv()[1]
    # A stranger from another address reaches the data port first.
    stranger = socket.create_connection((host, data_port), timeout=5,
                                        source_address=("127.0.0.3", 0))
    time.sleep(0.2)
    with socket.create_connection((host, data_port), timeout=20) as d:
        f.sendcmd("RETR Prog.dat")
        got = b""
        while chunk := d.recv(65536):
            got += chunk
    f.voidresp()
    print("fetched: %d bytes" % len(got))
    try:
        print("stranger: %d bytes" % len(stranger.recv(100)))
    except OSError:
        print("stranger: 0 bytes")
    stranger.close()
    print("after the transfer:", is_open(host, data_port))
    unused = f.makepasv()[1]
    print("unused, while connected:", is_open(host, unused))
    unused = f.makepasv()[1]
    f.quit()
    time.sleep(0.3)
    print("unused, after quit:", is_open(host, unused))


def reset(s):
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()


def cut(host, port, name, upload):
    f = connect(host, port, "Planwork", "TRKWFon", "pasv")
    f.voidcmd("TYPE I")
    d = f.transfercmd("RETR " + name)
    got = 0
    while got < 100 * 1024:
        chunk = d.recv(min(65536, 100 * 1024 - got))
        if not chunk:
            break
        got += len(chunk)
    reset(d)
    print("download:", f.getline()[:3])
    d = f.transfercmd("STOR Temp.dev")
    with open(upload, "rb") as u:
        d.sendall(u.read()[:500])
    time.sleep(0.1)
    reset(d)
    print("upload:", f.getline()[:3])
    f.quit()


def drip(host, port, seconds):
    s = socket.create_connection((host, int(port)), timeout=60)
    r = s.makefile("rb")
    start = time.monotonic()
    replies = [read_reply(r)[:3]]
    try:
        while True:
            time.sleep(float(seconds))
            s.sendall(b"NOOP\r\n")
            reply = read_reply(r)
            if not reply:
                break
            replies.append(reply[:3])
            if reply.startswith("421"):
                r.readline()
                break
    except OSError:
        pass
    print(" ".join(replies))
    print("closed after %.1f s" % (time.monotonic() - start))


def deaf(host, port, n, seconds):
    clients = []
    for _ in range(int(n)):
        try:
            c = socket.create_connection((host, int(port)), timeout=5)
            c.setblocking(False)
            clients.append(c)
        except OSError:
            pass
    burst = b"USER x\r\nPASS y\r\nSYST\r\nNOOP\r\n" * 256
    end = time.monotonic() + float(seconds)
    while time.monotonic() < end:
        for c in clients:
            try:
                c.send(burst)
            except OSError:
                pass
        time.sleep(0.05)
    print("let in:", len(clients))
    for c in clients:
        c.close()


def panels(host, port, n):
    import threading
    done = []
    start = threading.Barrier(int(n))

    def panel():
        try:
            start.wait(timeout=30)
            f = connect(host, port, "Planwork", "TRKWFon", "pasv")
            buf = io.BytesIO()
            f.retrbinary("RETR Prog.dat", buf.write)
            f.quit()
            done.append(len(buf.getvalue()))
        except (OSError, ftplib.Error, threading.BrokenBarrierError):
            pass

    threads = [threading.Thread(target=panel) for _ in range(int(n))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    print("served: %d of %s, sizes %s" % (len(done), n, sorted(set(done))))


def refusals(host, port, n):
    times = []
    for _ in range(int(n)):
        s = socket.create_connection((host, int(port)), timeout=30)
        r = s.makefile("rb")
        r.readline()
        s.sendall(b"USER Planwork\r\n")
        r.readline()
        start = time.monotonic()
        s.sendall(b"PASS wrong\r\n")
        r.readline()
        times.append("%.2f" % (time.monotonic() - start))
        s.close()
    print(" ".join(times))


def main(argv):
    cmd = argv[1]
    out = sys.stdout.buffer
    try:
        if cmd == "retr":
            f = connect(*argv[2:7])
            ascii_type = argv[6].endswith("-ascii")
            for name in argv[7:]:
                if name.startswith("@"):
                    time.sleep(float(name[1:]))
                    continue
                buf = io.BytesIO()
                if ascii_type:
                    f.sendcmd("TYPE A")
                    with f.transfercmd("RETR " + name) as conn:
                        while True:
                            chunk = conn.recv(65536)
                            if not chunk:
                                break
                            buf.write(chunk)
                    f.voidresp()
                else:
                    f.retrbinary("RETR " + name, buf.write)
                out.write(b"%d\n" % len(buf.getvalue()) + buf.getvalue())
            f.quit()
        elif cmd == "stor":
            f = connect(*argv[2:7])
            with open(argv[7], "rb") as data:
                f.storbinary("STOR Temp.dev", data)
            if len(argv) > 8:
                time.sleep(float(argv[8]))
            f.quit()
        elif cmd in ("talk", "linger"):
            s = socket.create_connection((argv[2], int(argv[3])), timeout=20)
            r = s.makefile("rb")
            print(read_reply(r), flush=True)
            for line in argv[4:]:
                s.sendall(line.encode("latin-1") + b"\r\n")
                print(read_reply(r), flush=True)
            if cmd == "linger":
                start = time.monotonic()
                while reply := read_reply(r):
                    print(reply, flush=True)
                print("closed after %.1f s" % (time.monotonic() - start))
            s.close()
        elif cmd == "hostile":
            hostile(*argv[2:5])
        elif cmd == "ports":
            ports(*argv[2:4])
        elif cmd == "cut":
            cut(*argv[2:6])
        elif cmd == "drip":
            drip(*argv[2:5])
        elif cmd == "deaf":
            deaf(*argv[2:6])
        elif cmd == "panels":
            panels(*argv[2:5])
        elif cmd == "refusals":
            refusals(*argv[2:5])
    except ftplib.Error as e:
        sys.stderr.write(str(e) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
