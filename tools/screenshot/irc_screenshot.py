#!/usr/bin/env python3
"""Takes docs/irc-irssi-dark.png and docs/irc-irssi-light.png: irssi, the
user's own IRC client, in an xterm under Xvfb on a dark and on a light
background, attached to a ZNC beside the program; the user says .total and
.play (from another client of the same account) and irssi shows the
program's faded answers from the user's own nick.
Servers of its own on 127.0.0.1 (as bench/irc_figures.py starts them).
Needs irssi, xterm, Xvfb, and a Linux build with zolva-mp3-divo and
x11_screenshot.
  tools/screenshot/irc_screenshot.py [BUILD_DIR]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import irc_figures  # noqa: E402

# irssi shows the channel once it is joined, whatever window was first.
AUTORUN = r"""
use Irssi;
Irssi::signal_add_last('channel joined', sub { $_[0]->window->set_active; });
Irssi::timeout_add(500, sub {
  my $c = Irssi::channel_find('#room');
  $c->window->set_active if $c;
}, undef);
"""


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/linux"))
    grab = os.path.join(build, "tools/screenshot/x11_screenshot")
    if not os.path.exists(grab):
        subprocess.run(["cmake", "--build", build, "--target", "x11_screenshot"], check=True)
    dir = tempfile.mkdtemp(prefix="zolva-irc-shot-")
    procs = []
    try:
        ircd, znc, port = irc_figures.start_servers(dir)
        procs += [ircd, znc]
        # Another client of the user's account, which says the commands.
        user = irc_figures.Client(port, "ZUser", "zuser/net:secret")
        user.wait(lambda line: " JOIN " in line, 30)
        music = os.path.join(dir, "music")
        os.makedirs(music)
        for name in ("Night Drive", "Harbour Lights", "Quiet Engine"):
            open(os.path.join(music, name + ".mp3"), "w").close()
        ini = os.path.join(dir, "mp3.ini")
        with open(ini, "w") as f:
            f.write(f"[mp3dir]\nDIR={music}\n")
        program = subprocess.Popen(
            [os.path.join(build, "app/zolva-mp3-divo"), "--headless", "--audio", "null", "--ini",
             ini, "--irc", f"irc://127.0.0.1:{port}/room", "--screen-name", "ZUser"],
            env=dict(os.environ, ZOLVA_IRC_PASSWORD="zuser/net:secret"),
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(program)
        user.wait(lambda line: "loaded by" in line, 30)

        home = os.path.join(dir, "irssi")
        os.makedirs(os.path.join(home, "scripts/autorun"))
        with open(os.path.join(home, "scripts/autorun/show_room.pl"), "w") as f:
            f.write(AUTORUN)
        with open(os.path.join(home, "config"), "w") as f:
            f.write('settings = { "fe-common/core" = { theme = "default"; }; };\n')
        display = ":73"
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "900x420x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        time.sleep(1.5)
        env = dict(os.environ, DISPLAY=display)
        for name, bg, fg in (("dark", "black", "white"), ("light", "white", "black")):
            xterm = subprocess.Popen(
                ["xterm", "-geometry", "110x24+0+0", "-fa", "DejaVu Sans Mono", "-fs", "10",
                 "-bg", bg, "-fg", fg, "-tn", "xterm-256color", "-e", "irssi",
                 "--home", home, "-c", "127.0.0.1", "-p", str(port), "-w", "zuser/net:secret",
                 "-n", "ZUser"], env=env)
            time.sleep(6)
            # irssi, attached to the same account, sees the commands and answers.
            for line in (".total", ".play"):
                user.send("PRIVMSG #room :" + line)
                time.sleep(3)
            time.sleep(4)
            out = os.path.join(ROOT, f"docs/irc-irssi-{name}.png")
            subprocess.run([grab, out, "0", "0", "900", "420"], env=env, check=True)
            print(f"docs/irc-irssi-{name}.png")
            irc_figures.stop_all([xterm])
            user.send("PRIVMSG #room :.cancel")  # the next background starts afresh
            time.sleep(2)
    finally:
        irc_figures.stop_all(procs)
        shutil.rmtree(dir, ignore_errors=True)


if __name__ == "__main__":
    main()
