#!/usr/bin/env python3
"""A recorded session of the launcher: shown, replayed call for call, and against a module that differs.

usage: recording_test.py --launcher PLEXION --sim PLEXION_SIM --mutant MODULE CASE
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

arguments = argparse.ArgumentParser()
arguments.add_argument("--launcher", required=True)
arguments.add_argument("--sim", required=True)
arguments.add_argument("--mutant", required=True)
arguments.add_argument("case")
options = arguments.parse_args()

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
PATIENCE_S = 60


def expect(condition, what):
    if not condition:
        sys.exit(f"{options.case}: {what}")


def sim(*words):
    return subprocess.run([options.sim, *words], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=PATIENCE_S)


class Session:
    """A launcher that records, and its operator."""

    def __init__(self, folder, *words, environment=None):
        self.recording = os.path.join(folder, "session.rec")
        self.socket = os.path.join(folder, "socket")
        self.output = open(os.path.join(folder, "output"), "w+")
        self.launcher = subprocess.Popen(
            [options.launcher, "--display", "headless", "--datadir", os.path.join(folder, "data"),
             "--record", self.recording, "--shellsocket", self.socket, *words],
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
            env={**os.environ, **(environment or {})})

    def tell(self, *words, may_fail=False):
        until = time.monotonic() + PATIENCE_S
        while True:
            done = subprocess.run([options.launcher, "ctl", "--socket", self.socket, *words],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  timeout=PATIENCE_S)
            if done.returncode != 3 or time.monotonic() > until:
                break
            time.sleep(0.05)  # the socket is not there yet
        expect(may_fail or done.returncode == 0, f"{words}: {done.returncode} {done.stdout}")
        return done.stdout

    def wait_for(self, text):
        """Until the list of windows says it: of the operator's table a line has all of the words."""
        until = time.monotonic() + PATIENCE_S
        while time.monotonic() < until:
            seen = self.tell("windows", may_fail=True)
            if text(seen):
                return
            time.sleep(0.05)
        sys.exit(f"{options.case}: never came: {seen}")

    def end(self):
        code = self.launcher.wait(timeout=PATIENCE_S)
        self.output.seek(0)
        self.text = self.output.read()
        return code


def three_windows(folder):
    """Three windows of which one fails, a go, keys, a resize, and the end."""
    broken = os.path.join(folder, "broken.mvx")
    with open(broken, "w") as file:
        file.write('{"v": "5.5.7", "w": 64, "h": 64, "layers": [')
    session = Session(folder, "--pause",
                      "--outputrect", "0,0,320,180", os.path.join(EXAMPLES, "bars.mvx"),
                      "--outputrect", "320,0,320,180", os.path.join(EXAMPLES, "clock"),
                      "--outputrect", "0,180,320,180", broken)
    session.tell("go")
    session.wait_for(lambda seen: seen.lower().count("playing") >= 2)
    session.tell("key", "right")
    session.tell("key", "ok")
    session.tell("resize", "1", "400", "225")
    session.tell("move", "1", "10", "20")
    session.tell("quit")
    expect(session.end() == 1, f"the broken content's exit code: {session.text}")
    return session.recording


def replay():
    with tempfile.TemporaryDirectory() as folder:
        recording = three_windows(folder)
        story = sim("show", recording)
        expect(story.returncode == 0, story.stdout)
        for part in (".Execute(words [1], \"go\")", ".KeyDown(key ",
                     ".Resize(dims 400x225", "kErrorCorruptMovie", "kInfoWindowResized",
                     "Module.Unload", "PlexionPlayer"):
            expect(part in story.stdout, f"the story lacks '{part}'")
        drawing = os.path.join(folder, "session.html")
        drawn = sim("show", recording, "--html", drawing)
        expect(drawn.returncode == 0, drawn.stdout)
        with open(drawing) as file:
            page = file.read()
        expect("<svg" in page and "PlexionPlayer" in page and "http" not in page.replace(
            "http://www.w3.org/2000/svg", ""), "a page that stands alone, with a lane for each thread")

        for module in ([], ["--module", os.path.join(os.path.dirname(options.launcher),
                                                     "IPlexion.so")]):
            same = sim("replay-recording", recording, *module)
            expect(same.returncode == 0 and same.stdout.startswith("equal: "), same.stdout)
        other = sim("replay-recording", recording, "--module", options.mutant)
        print(other.stdout)
        expect(other.returncode == 1 and "the module differs at record" in other.stdout,
               other.stdout)
        # The mutated line: a window is said to be resized before it is.
        expect("now " in other.stdout and "recorded " in other.stdout, other.stdout)


def enemies():
    """Recordings that somebody has cut or changed end with a clear word, never with a crash."""
    with tempfile.TemporaryDirectory() as folder:
        session = Session(folder, "--exit-after", "400", os.path.join(EXAMPLES, "bars.mvx"))
        expect(session.end() == 0, session.text)
        with open(session.recording, "rb") as file:
            whole = file.read()
        other = os.path.join(folder, "other.rec")

        def judged(content, commands=("show", "replay-recording")):
            with open(other, "wb") as file:
                file.write(content)
            for command in commands:
                done = sim(command, other)
                expect(done.returncode in (0, 1, 3), f"{command}: {done.returncode}\n{done.stdout}")
            return done

        expect(judged(b"").returncode == 3, "an empty file is no recording")
        expect(judged(whole[:4096]).returncode == 3, "a header alone is no recording")
        expect("no recording" in judged(b"\x7fELF" + whole[4:]).stdout, "another file is refused")
        expect("version 7" in judged(whole[:8] + b"\x07" + whole[9:]).stdout, "the version is named")
        cut = judged(whole[:9000])
        expect(cut.returncode == 0 and "equal" in cut.stdout, "what is there is replayed: " + cut.stdout)
        for place in range(4128, 4128 + 24 * 40, 23):
            judged(whole[:place] + bytes([whole[place] ^ 0xFF]) + whole[place + 1:])
        missing = sim("replay-recording", session.recording, "--module", other)
        expect(missing.returncode == 2 and "no module" in missing.stdout, missing.stdout)


def passwords():
    """Whatever carries a password, the file does not have it."""
    secrets = ["pr0xyS3cret", "urlS3cret", "queryS3cret", "varsS3cret", "envS3cret", "zorS3cret",
               "goS3cret", "baseS3cret", "qlrS3cret", "p\u00e4ssw\u00f6rtS3cret"]
    with tempfile.TemporaryDirectory() as folder:
        session = Session(
            folder, "--pause", "--exit-after", "4000",
            "--proxy", "127.0.0.1", "9", "--proxyauthentication", "joe", "pr0xyS3cret",
            "--morvelvars", "loop=1&vncPassword=varsS3cret&title=a",
            "--zorcmdline", "--api-token=zorS3cret x", "--qlrargs", "password=qlrS3cret",
            "--base", "http://joe:baseS3cret@127.0.0.1:9/",
            "http://joe:urlS3cret@127.0.0.1:9/a.mvx?token=queryS3cret&x=1",
            "--morvelvars", "passwd=p\u00e4ssw\u00f6rtS3cret", os.path.join(EXAMPLES, "bars.mvx"),
            environment={"PLEXION_TEST_PASSWORD": "envS3cret"})
        session.tell("go", "http://joe:goS3cret@127.0.0.1:9/envS3cret", may_fail=True)
        session.end()
        with open(session.recording, "rb") as file:
            whole = file.read()
        for secret in secrets:
            expect(secret.encode() not in whole, f"'{secret}' is in the file")
        # What is no secret is there, and what hides one has its length.
        expect(b"vncPassword=**********&title=a" in whole, "the variables without their secret")
        expect(b"joe:*********@127.0.0.1:9/a.mvx?token=***********&x=1" in whole, "the address")
        same = sim("replay-recording", session.recording)
        expect(same.returncode == 0, same.stdout)
        expect(os.stat(session.recording).st_mode & 0o777 == 0o600, "its owner alone may read it")


def ring():
    """A long session in a small file: the beginning and the end are there, and the gap is named."""
    with tempfile.TemporaryDirectory() as folder:
        session = Session(folder, "--record-size", "1", "--nospeedlimit", "--signage",
                          "--loop", os.path.join(EXAMPLES, "welcome.mvx"), os.path.join(EXAMPLES, "bars.mvx"))
        until = time.monotonic() + PATIENCE_S
        while b"dropped by the ring" not in sim("show", session.recording).stdout.encode():
            expect(time.monotonic() < until, "the ring never turned")
            for _ in range(20):
                session.tell("windows")
        session.launcher.kill()  # nothing is written at the end
        session.end()
        expect(os.stat(session.recording).st_size <= 1024 * 1024, "the limit holds")
        story = sim("show", session.recording, "--all").stdout
        expect("Module.Load" in story and "snapshot" in story, "beginning and snapshots are there")
        same = sim("replay-recording", session.recording)
        expect(same.returncode == 0 and "can be shown, not replayed" in same.stdout, same.stdout)


CASES = {"Replay": replay, "Enemies": enemies, "Passwords": passwords, "Ring": ring}
CASES[options.case]()
