#!/usr/bin/env python3
"""Whole-process figures of the IRC link on the loopback.

Starts an InspIRCd and a ZNC of its own on free ports of 127.0.0.1 (configs
in a temporary folder), the program headless as one client of the ZNC user,
and a raw client as the user's own IRC client, then measures:

  * reply latency: the user's client says ".total" and waits for the reply
    (through ZNC, which relays between a user's clients);
  * the servers' own delay: the same round trip with a plain echo client in
    the program's place (a second raw client of the same user that answers
    each line at once);
  * CPU of the idle, joined connection over --idle seconds.

Usage: bench/irc_figures.py PROGRAM [--samples N] [--idle SECONDS]
(run as root: ZNC runs as nobody; InspIRCd as root with --runasroot).
"""
import argparse
import os
import re
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"nothing listens on {port}")


class Client:
    def __init__(self, port, nick, password):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.buf = b""
        self.send(f"PASS :{password}")
        self.send(f"NICK {nick}")
        self.send(f"USER {nick} 0 * :bench")
        self.wait(lambda l: " 001 " in l, 20)

    def send(self, line):
        self.sock.sendall(line.encode() + b"\r\n")

    def lines(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return []
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buf += data
        *done, self.buf = self.buf.split(b"\r\n")
        out = []
        for raw in done:
            # What a reader sees: formatting codes out.
            line = re.sub(r"\x03(\d{1,2}(,\d{1,2})?)?|[\x02\x0f\x16\x1d\x1f]", "",
                          raw.decode("utf-8", "replace"))
            if line.startswith("PING "):
                self.send("PONG " + line[5:])
            out.append(line)
        return out

    def wait(self, match, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for line in self.lines(0.05):
                if match(line):
                    return line
        sys.exit("timed out waiting")


def start_ircd(dir):
    """An InspIRCd of its own on a free port of 127.0.0.1: (process, port)."""
    ircd_port = free_port()
    with open(os.path.join(dir, "motd"), "w") as f:
        f.write("bench\n")
    with open(os.path.join(dir, "inspircd.conf"), "w") as f:
        f.write(f"""<server name="irc.test" description="bench" network="Bench">
<admin name="a" nick="a" email="a@example.com">
<bind address="127.0.0.1" port="{ircd_port}" type="clients">
<connect allow="*" timeout="60" pingfreq="120" useident="no" localmax="100" globalmax="100">
<module name="cap"><module name="ircv3"><module name="ircv3_echomessage">
<module name="ircv3_servertime"><module name="ircv3_batch">
<files motd="{dir}/motd"><pid file="{dir}/inspircd.pid">
<log method="file" type="*" level="default" target="{dir}/ircd.log"><dns timeout="1">
""")
    ircd = subprocess.Popen(["inspircd", "--runasroot", "--nofork", "--config",
                             os.path.join(dir, "inspircd.conf")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(ircd_port, 15)
    return ircd, ircd_port


def start_servers(dir):
    ircd, ircd_port = start_ircd(dir)
    znc_port = free_port()
    znc_dir = os.path.join(dir, "znc")
    os.makedirs(os.path.join(znc_dir, "configs"))
    with open(os.path.join(znc_dir, "configs", "znc.conf"), "w") as f:
        f.write(f"""Version = 1.8.2
<Listener l>
  Port = {znc_port}
  IPv4 = true
  IPv6 = false
  SSL = false
  Host = 127.0.0.1
</Listener>
<User zuser>
  Admin = true
  Nick = ZUser
  AltNick = ZUser_
  Ident = zuser
  RealName = Z
  <Pass password>
    Method = plain
    Hash = secret
    Salt = abc
  </Pass>
  <Network net>
    Server = 127.0.0.1 {ircd_port}
    <Chan #room>
    </Chan>
  </Network>
</User>
""")
    os.chmod(dir, 0o755)
    subprocess.run(["chown", "-R", "nobody:nogroup", znc_dir], check=True)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    znc = subprocess.Popen(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                            "znc", "-f", "-d", znc_dir], env={"HOME": znc_dir}, **quiet)
    wait_port(znc_port, 20)
    return ircd, znc, znc_port


def stop_all(procs):
    """Ends the processes started, last first."""
    for p in reversed(procs):
        if p is not None:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


def make_music(dir):
    music = os.path.join(dir, "music")
    os.makedirs(music)
    subprocess.run(f"cd '{dir}' && sox -q -n -r 44100 -c 2 t.wav synth 0.3 sine 440 && "
                   f"lame --quiet -b 64 t.wav 'music/a.mp3'", shell=True, check=True)
    ini = os.path.join(dir, "mp3.ini")
    with open(ini, "w") as f:
        f.write(f"[mp3dir]\nDIR={music}\n")
    return ini


def round_trips(user, say, answer, samples):
    times = []
    for _ in range(samples):
        # Apart enough that the program's pace (a burst of 5, then one line
        # a second) never holds a reply back.
        time.sleep(1.2)
        start = time.perf_counter()
        user.send(f"PRIVMSG #room :{say}")
        user.wait(lambda l: "PRIVMSG #room" in l and answer in l, 10)
        times.append((time.perf_counter() - start) * 1000)
    return times


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def summary(name, times):
    times = sorted(times)
    p90 = times[int(len(times) * 0.9) - 1]
    print(f"{name}: median {statistics.median(times):.2f} ms, p90 {p90:.2f} ms, "
          f"min {times[0]:.2f} ms ({len(times)} samples)")
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--samples", type=int, default=30)
    parser.add_argument("--idle", type=float, default=30)
    args = parser.parse_args()
    dir = tempfile.mkdtemp(prefix="zolva-irc-bench-")
    ircd = znc = program = None
    try:
        ircd, znc, port = start_servers(dir)
        user = Client(port, "ZUser", "zuser/net:secret")
        user.wait(lambda l: " JOIN " in l, 30)

        # The servers' own delay: a second client of the user echoes at once.
        echo = Client(port, "ZUser", "zuser/net:secret")
        stop = threading.Event()

        def echo_loop():
            while not stop.is_set():
                for line in echo.lines(0.05):
                    if line.endswith(" :ping"):
                        echo.send("PRIVMSG #room :pong")

        thread = threading.Thread(target=echo_loop)
        thread.start()
        base = summary("plain echo client (servers' own delay)",
                       round_trips(user, "ping", ":pong", args.samples))
        stop.set()
        thread.join()
        echo.sock.close()

        ini = make_music(dir)
        program = subprocess.Popen(
            [args.program, "--headless", "--audio", "null", "--ini", ini, "--irc",
             f"irc://127.0.0.1:{port}/room", "--screen-name", "ZUser"],
            env=dict(os.environ, ZOLVA_IRC_PASSWORD="zuser/net:secret"),
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        user.wait(lambda l: "loaded by" in l, 30)
        time.sleep(6)  # the announcement's lines out of the pace
        reply = summary("program: .total to its reply",
                        round_trips(user, ".total", "total mp3s", args.samples))
        print(f"program beyond the servers' own delay: {reply - base:.2f} ms (median)")

        # The same program without --irc beside it: what the link adds.
        alone = subprocess.Popen(
            [args.program, "--headless", "--audio", "null", "--ini", ini],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(3)
        before = {p.pid: cpu_seconds(p.pid) for p in (program, alone)}
        start = time.monotonic()
        time.sleep(args.idle)
        elapsed = time.monotonic() - start
        for name, p in (("idle, joined to the channel", program), ("idle, without --irc", alone)):
            used = cpu_seconds(p.pid) - before[p.pid]
            print(f"{name}: {used:.2f} s CPU in {elapsed:.0f} s = "
                  f"{100 * used / elapsed:.3f}% of a core")
        alone.terminate()
        alone.wait(10)
    finally:
        stop_all([ircd, znc, program])
        shutil.rmtree(dir, ignore_errors=True)


if __name__ == "__main__":
    main()
