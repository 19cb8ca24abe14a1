#!/usr/bin/env python3
"""What a stranger's channel line costs the program, beside a minimal client.

Starts a small IRC server of its own on a free port of 127.0.0.1 that signs
on any client and lets it join one channel, then connects the program
(headless, --irc) and a minimal Python IRC client (one socket, lines split
and printed, PINGs answered) and sends both the same stream of a stranger's
lines: first at a steady rate, then as fast as each reads. For each it
measures the CPU time the process used (every thread, from
/proc/PID/task/*/schedstat) per line and its resident memory before and
after, so the two costs are compared in one run on one machine.

Usage: bench/channel_line_cost.py PROGRAM [--rate 4000] [--seconds 10]
       [--burst 200000]

On a 15-core machine shared with other builds (release build), per line,
program against the minimal client in the same run, over several runs:
  before the line work:  4,000/s 8.2-10.0 us vs 2.9-3.3 (2.8-3.0x);
                         full speed 4.8-6.3 us vs 1.3-1.7 (3.5-4.5x)
  after:                 4,000/s 4.4-5.2 us vs 2.7-3.3 (1.6x);
                         full speed 1.5-2.5 us vs 1.3-1.5 (1.2-1.8x)
The program's resident memory grows by about 0.5 MiB over the first phase
and by under 0.1 MiB once warm, as the client's.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

CHANNEL = "#bench"

MINIMAL_CLIENT = r"""
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"NICK pyclient\r\nUSER pyclient 0 * :bench\r\n")
joined = False
buf = b""
out = sys.stdout
while True:
    data = s.recv(65536)
    if not data:
        break
    buf += data
    *lines, buf = buf.split(b"\r\n")
    for raw in lines:
        line = raw.decode("utf-8", "replace")
        if line.startswith("PING "):
            s.sendall(b"PONG " + raw[5:] + b"\r\n")
            continue
        prefix, _, rest = line.partition(" ")
        command, _, params = rest.partition(" ")
        if command == "001" and not joined:
            s.sendall(b"JOIN #bench\r\n")
            joined = True
        elif command == "PRIVMSG":
            target, _, text = params.partition(" :")
            out.write("<" + prefix[1:].split("!")[0] + "> " + text + "\n")
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Peer:
    """One client as the server sees it."""

    def __init__(self, sock):
        self.sock = sock
        self.nick = None
        self.joined = threading.Event()
        self.pongs = {}
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def send(self, data):
        self.sock.sendall(data)

    def read(self):
        buf = b""
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            if not data:
                return
            buf += data
            *lines, buf = buf.split(b"\n")
            for raw in lines:
                self.handle(raw.rstrip(b"\r").decode("utf-8", "replace"))

    def handle(self, line):
        words = line.split(" ")
        command = words[0].upper()
        if command == "CAP" and len(words) > 1 and words[1] == "LS":
            self.send(b":srv CAP * LS :\r\n")
        elif command == "NICK":
            self.nick = words[1]
        elif command == "USER":
            self.send(f":srv 001 {self.nick} :Welcome\r\n".encode())
        elif command == "JOIN":
            self.send(f":{self.nick}!u@127.0.0.1 JOIN {CHANNEL}\r\n".encode())
            self.joined.set()
        elif command == "MODE":
            self.send(f":srv 324 {self.nick} {CHANNEL} +nt\r\n".encode())
        elif command == "PING":
            self.send(b":srv PONG srv " + words[-1].encode() + b"\r\n")
        elif command == "PONG":
            with self.lock:
                self.pongs[words[-1].lstrip(":")] = time.monotonic()


def stranger_lines(first, count):
    return b"".join(
        f":Stranger!s@127.0.0.1 PRIVMSG {CHANNEL} :an ordinary chat line, number {i}\r\n".encode()
        for i in range(first, first + count))


def wait_for(condition, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.01)
    sys.exit(f"channel_line_cost: {what} within {seconds} s")


def settle(pids):
    """Waits until no process uses CPU for 0.3 s."""
    last = [cpu_ns(p) for p in pids]
    while True:
        time.sleep(0.3)
        now = [cpu_ns(p) for p in pids]
        if all(n - l < 3_000_000 for n, l in zip(now, last)):
            return
        last = now


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--rate", type=int, default=4000)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--burst", type=int, default=200000)
    args = ap.parse_args()

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    port = free_port()
    listener.bind(("127.0.0.1", port))
    listener.listen(4)
    peers = []

    def accept():
        while True:
            sock, _ = listener.accept()
            peers.append(Peer(sock))

    threading.Thread(target=accept, daemon=True).start()

    work = tempfile.mkdtemp(prefix="zolva-linecost-")
    ini = os.path.join(work, "mp3.ini")
    with open(ini, "w") as f:
        f.write(f"[mp3dir]\nDIR={work}\n")
    null = open(os.devnull, "w")
    program = subprocess.Popen(
        [args.program, "--headless", "--ini", ini, "--audio", "null", "--screen-name", "Zolvabot",
         "--irc", f"irc://127.0.0.1:{port}/{CHANNEL}"],
        stdin=subprocess.PIPE, stdout=null, stderr=null)
    client = subprocess.Popen([sys.executable, "-c", MINIMAL_CLIENT, str(port)], stdout=null)
    try:
        wait_for(lambda: len(peers) == 2 and all(p.joined.is_set() for p in peers), 20,
                 "both clients joined")
        time.sleep(4)  # the program's start: its welcome lines go out
        pids = {"program": program.pid, "python": client.pid}
        settle(pids.values())

        def phase(name, lines, rate):
            before = {k: cpu_ns(p) for k, p in pids.items()}
            rss_before = {k: rss_kib(p) for k, p in pids.items()}
            chunk = max(1, rate // 100) if rate else 2000
            sent = 0
            start = time.monotonic()
            while sent < lines:
                n = min(chunk, lines - sent)
                data = stranger_lines(sent, n)
                threads = [threading.Thread(target=p.send, args=(data,)) for p in peers]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                sent += n
                if rate:
                    delay = start + sent / rate - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
            mark = "mark-" + name.replace(" ", "-").replace("/", "-")
            for p in peers:
                p.send(f"PING :{mark}\r\n".encode())
            wait_for(lambda: all(mark in p.pongs for p in peers), 120, "both read the stream")
            settle(pids.values())
            elapsed = time.monotonic() - start
            cost = {k: (cpu_ns(p) - before[k]) / lines / 1000 for k, p in pids.items()}
            rss = {k: rss_kib(p) - rss_before[k] for k, p in pids.items()}
            print(f"{name}: {lines} lines in {elapsed:.1f} s; per line: program "
                  f"{cost['program']:.2f} us, minimal python client {cost['python']:.2f} us, "
                  f"ratio {cost['program'] / cost['python']:.2f}; RSS change: program "
                  f"{rss['program']:+d} KiB, python {rss['python']:+d} KiB")

        phase(f"{args.rate} lines/s", int(args.rate * args.seconds), args.rate)
        phase("full speed", args.burst, 0)
        phase("full speed again", args.burst, 0)
    finally:
        program.terminate()
        client.terminate()
        program.wait(10)
        client.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
