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
  ftp_client.py reuse HOST PORT                               -> two passive fetches one after
      the other, with strangers knocking at the first one's data port in between
"""
import ftplib
import io
import socket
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


def reuse(host, port):
    port = int(port)

    def fetch(f, data_port):
        with socket.create_connection((host, data_port), timeout=20) as d:
            f.sendcmd("RETR Prog.dat")
            got = b""
            while chunk := d.recv(65536):
                got += chunk
        f.voidresp()
        return got

    f = connect(host, port, "Planwork", "TRKWFon", "pasv")
    first_port = f.makepasv()[1]
    print("first: %d bytes" % len(fetch(f, first_port)))
    f.quit()

    # Between the two sessions, one stranger from another address and one from the
    # next client's own address reach the port of the first.
    strangers = []
    for source in ("127.0.0.3", "127.0.0.1"):
        try:
            strangers.append(socket.create_connection((host, first_port), timeout=5,
                                                      source_address=(source, 0)))
        except OSError:
            pass
    time.sleep(0.3)

    f = connect(host, port, "Planwork", "TRKWFon", "pasv")
    second_port = f.makepasv()[1]
    print("second: %d bytes" % len(fetch(f, second_port)))
    f.quit()
    print("same port:", "yes" if second_port == first_port else "no")
    for i, s in enumerate(strangers):
        try:
            got = s.recv(100)
        except OSError:
            got = b""
        print("stranger %d: %d bytes" % (i + 1, len(got)))
        s.close()
    print("port:", first_port)


def main(argv):
    cmd = argv[1]
    out = sys.stdout.buffer
    try:
        if cmd == "retr":
            f = connect(*argv[2:7])
            ascii_type = argv[6].endswith("-ascii")
            for name in argv[7:]:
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
        elif cmd == "reuse":
            reuse(*argv[2:4])
    except ftplib.Error as e:
        sys.stderr.write(str(e) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
