#!/usr/bin/env python3
"""Takes docs/windows-irc-room-wine.png: the x86_64 exe under Wine (Xvfb, a
Wine desktop, a Wine prefix of its own) serving an IRC channel straight from
an InspIRCd of its own on 127.0.0.1, its room window showing the channel
after a friend said hello and the user typed into the window.
Needs Xvfb, a Linux build with x11_screenshot and the test MP3s, and a win64 build with
zolva-mp3-divo.exe and tools/room_remote/room_remote.exe.
  tools/screenshot/irc_wine_room_screenshot.py [LINUX_BUILD_DIR] [WIN64_BUILD_DIR]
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

# Wide enough that the room, centred, stands clear of the main window.
WIDTH, HEIGHT = 1280, 720


def main():
    linux = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/linux"))
    win64 = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build/win64"))
    grab = os.path.join(linux, "tools/screenshot/x11_screenshot")
    if not os.path.exists(grab):
        subprocess.run(["cmake", "--build", linux, "--target", "x11_screenshot"], check=True)
    work = os.path.join(ROOT, "build/screenshots")
    prefix = os.path.join(work, "wineprefix")
    app = os.path.join(work, "irc-room")
    os.makedirs(app, exist_ok=True)
    for exe in ("app/zolva-mp3-divo.exe", "tools/room_remote/room_remote.exe"):
        shutil.copy(os.path.join(win64, exe), app)
    music = os.path.join(app, "music")
    os.makedirs(music, exist_ok=True)
    # A short tone the tests make, under a few names, so that ".ran" plays.
    tone = os.path.join(linux, "tests/app/test_data/music/beta.mp3")
    for name in ("Night Drive", "Harbour Lights", "Quiet Engine", "Blue Hum"):
        shutil.copy(tone, os.path.join(music, name + ".mp3"))
    with open(os.path.join(app, "mp3.ini"), "w") as f:
        f.write("[mp3dir]\r\nDIR=Z:" + music.replace("/", "\\") + "\r\n")

    dir = tempfile.mkdtemp(prefix="zolva-room-shot-")
    procs = []
    display = ":74"
    # The 64-bit loader by name: with 32-bit Wine installed, plain `wine` is the 32-bit one.
    env = dict(os.environ, DISPLAY=display, WINEARCH="win64", WINEPREFIX=prefix, WINEDEBUG="-all",
               WINELOADER="/usr/lib/wine/wine64",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    loader = env["WINELOADER"]
    try:
        ircd, port = irc_figures.start_ircd(dir)
        procs.append(ircd)
        friend = irc_figures.Client(port, "Mia", "none")
        friend.send("JOIN #music")
        procs.append(subprocess.Popen(
            ["Xvfb", display, "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1.5)
        if not os.path.exists(os.path.join(prefix, ".ready")):
            subprocess.run([loader, "wineboot.exe", "-i"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=env)
            open(os.path.join(prefix, ".ready"), "w").close()
        # A Wine desktop draws the windows' frames and titles: Xvfb has no
        # window manager.
        procs.append(subprocess.Popen(
            [loader, "explorer", f"/desktop=Zolva,{WIDTH}x{HEIGHT}", "zolva-mp3-divo.exe",
             "--irc", f"irc://127.0.0.1:{port}/music", "--screen-name", "Ivo"],
            cwd=app, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        friend.wait(lambda line: "loaded by" in line, 60)
        time.sleep(2)
        friend.send("PRIVMSG #music :hi Ivo! what is playing tonight?")
        friend.send("PRIVMSG #music :\x01ACTION waves from Sofia \u2014 \u043f\u0440\u0438\u0432\u0435\u0442 \U0001F3B5\x01")
        time.sleep(1)

        def type_line(text):
            # On the program's desktop, where its windows are.
            subprocess.run([loader, "explorer", f"/desktop=Zolva,{WIDTH}x{HEIGHT}",
                            "room_remote.exe", "type", text.encode().hex()], cwd=app, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=90)
            time.sleep(2)

        type_line("hi Mia \U0001F600 one moment")
        type_line(".total")
        type_line(".ran")
        time.sleep(3)
        out = os.path.join(ROOT, "docs/windows-irc-room-wine.png")
        env_grab = dict(os.environ, DISPLAY=display)
        subprocess.run([grab, out, "0", "0", str(WIDTH), str(HEIGHT)], env=env_grab, check=True)
        print("docs/windows-irc-room-wine.png")
        subprocess.run(["wineserver", "-k"], env=env)
    finally:
        irc_figures.stop_all(procs)
        shutil.rmtree(dir, ignore_errors=True)


if __name__ == "__main__":
    main()
