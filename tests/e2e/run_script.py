#!/usr/bin/env python3
"""End-to-end test of ./run with the real program: a later ./run hands its arguments to the
window of the first one.

  run_script.py PROGRAM

Runs the repository's ./run in a scratch checkout whose build is PROGRAM and whose package
check, build and cloud stand-in are stand-ins that only note their calls (the stand-in refuses a
second start, as the real one does). The first ./run starts the program on its own Xvfb. A ./run
started during its build waits for it; that one and a later one, each called from another folder
with other XDG folders, must hand their links to the first program through its second start and
exit 0 without preparing anything; the later one's link reaches the page, and so does a locked
file that a ./run names relative to the folder it was called from, as a file: URL. Ctrl+C then
ends the first ./run, which stops its stand-in, and a ./run started meanwhile waits for that stop.
A ./run refuses to start beside a program that holds its key list, and installs a font for the
page's Japanese texts whenever none is there.

Exits 77 (skipped) when Xvfb is missing.
"""
import fcntl
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

from harness import check, fresh_environment, main, run_steps, wait_for

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
LINK = "velquist:/route/activateLink?id=run-script"

# The stand-ins note each call as one line in $VQ_STUB_LOG.
STUBS = {
    # The build lasts while $VQ_STUB_HOLD exists.
    "scripts/env.sh": """vq_build() {
  echo "vq_build $*" >>"$VQ_STUB_LOG"
  while [ -e "$VQ_STUB_HOLD" ]; do sleep 0.05; done
  [ -z "${VQ_STUB_FAIL_BUILD:-}" ]
}
""",
    "scripts/install-deps.sh": '#!/bin/sh\necho "install-deps $*" >>"$VQ_STUB_LOG"\n',
    "cloud/stand-in.sh": """#!/bin/sh
echo "stand-in $*" >>"$VQ_STUB_LOG"
running="$(dirname "$0")/../.run/stand-in-running"
case $1 in
  start)
    if [ -e "$running" ]; then echo "cloud: already running; stop it first" >&2; exit 1; fi
    mkdir -p "$(dirname "$running")" && touch "$running" ;;
  stop)
    while [ -e "$VQ_STUB_HOLD_STOP" ]; do sleep 0.05; done
    rm -f "$running" ;;
esac
""",
    # Names a font that covers Japanese only when $VQ_STUB_JAPANESE_FONT is set.
    "stub-bin/fc-list": """#!/bin/sh
[ "$*" = ":lang=ja family" ] || exit 1
[ -z "${VQ_STUB_JAPANESE_FONT:-}" ] || echo "IPAGothic"
""",
}


def scratch_checkout(root, program):
    checkout = root / "checkout"
    for path, text in STUBS.items():
        (checkout / path).parent.mkdir(parents=True, exist_ok=True)
        (checkout / path).write_text(text)
        (checkout / path).chmod(0o755)
    shutil.copy2(REPOSITORY / "run", checkout / "run")
    (checkout / "config").mkdir()
    shutil.copy2(REPOSITORY / "config" / "app.json", checkout / "config" / "app.json")
    (checkout / "build" / "run").mkdir(parents=True)
    (checkout / "build" / "run" / "velquist").symlink_to(program)
    return checkout


def headless_environment(folder, stubs, checkout):
    folder.mkdir()
    env = fresh_environment(folder, "")
    del env["DISPLAY"]
    env.update(VQ_STUB_LOG=str(stubs / "calls"), VQ_STUB_HOLD=str(stubs / "hold-build"),
               VQ_STUB_HOLD_STOP=str(stubs / "hold-stop"),
               PATH="%s:%s" % (checkout / "stub-bin", env["PATH"]))
    return env


class RunFlows:
    def __init__(self, program, root):
        self.root = root
        self.checkout = scratch_checkout(root, program)
        self.stubs = root / "stubs"
        self.stubs.mkdir()
        (self.stubs / "calls").touch()
        self.first_log = root / "first-run.log"
        self.first = None
        self.waiting = None
        self.next = None

    def calls(self):
        return (self.stubs / "calls").read_text().splitlines()

    def later_run(self, name, argument, files=()):
        """Starts ./run ARGUMENT from another folder, which holds `files`, with other XDG
        folders."""
        elsewhere = self.root / name
        env = headless_environment(elsewhere, self.stubs, self.checkout)
        for file in files:
            (elsewhere / file).write_bytes(b"locked")
        return subprocess.Popen([str(self.checkout / "run"), argument], env=env, cwd=elsewhere,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    @staticmethod
    def exits_0(later):
        output, _ = later.communicate(timeout=60)
        check(later.returncode == 0, "the later ./run exits 0, not %d: %s"
              % (later.returncode, output))
        check("handing the arguments to its window" in output, output)

    def output(self):
        return self.first_log.read_text(errors="replace")

    def run_during_build(self):
        (self.stubs / "hold-build").touch()
        # The program's trace shows when its page is ready and which events reach it.
        env = dict(headless_environment(self.root / "first", self.stubs, self.checkout),
                   VQ_SHELL_TRACE="1")
        with open(self.first_log, "w") as log:
            self.first = subprocess.Popen([str(self.checkout / "run")], env=env, stdout=log,
                                          stderr=subprocess.STDOUT, start_new_session=True)
        wait_for(lambda: any(call.startswith("vq_build") for call in self.calls()), 30,
                 "the first ./run's build")
        self.waiting = self.later_run("during-build", LINK + "-waiting")
        time.sleep(1)
        check(self.waiting.poll() is None, "the later ./run waits for the build")
        check(len(self.calls()) == 3, "the later ./run prepares nothing: %r" % self.calls())

    def first_window(self):
        (self.stubs / "hold-build").unlink()
        wait_for(lambda: "vq-shell: page ready" in self.output() or self.first.poll() is not None,
                 60, "the first window")
        check(self.first.poll() is None, "the first ./run ended: %s" % self.output())
        check("Velquist runs on the virtual display" in self.output(), self.output())
        # The stand-in starts while the build runs: their order is free.
        check(sorted(self.calls()) == [
            "install-deps x11-apps imagemagick fonts-ipafont-gothic",
            "stand-in start --state .run/cloud-state",
            "vq_build run -DCMAKE_BUILD_TYPE=RelWithDebInfo --target velquist"],
              "the first ./run prepares: %r" % self.calls())
        check("== ready in " in self.output(), "the first ./run says how long it took")

    def waiting_run(self):
        # Its link reaches the program while the page may still load, when the page has no
        # listener yet: only the hand-over itself is certain.
        self.exits_0(self.waiting)
        check(len(self.calls()) == 3, "the waiting ./run prepares nothing: %r" % self.calls())
        check(self.first.poll() is None, "the first ./run goes on")

    def later_run_hands_over(self):
        self.exits_0(self.later_run("later", LINK))
        wait_for(lambda: 'vq-shell: event deep-link "%s"' % LINK in self.output(), 10,
                 "the link in the first window")
        check(len(self.calls()) == 3, "the later ./run prepares nothing: %r" % self.calls())
        check(self.first.poll() is None, "the first ./run goes on")

    def later_run_hands_over_a_file(self):
        name = "届いた 書類.vqst"
        self.exits_0(self.later_run("with-file", name, files=(name,)))
        # The name means the file in the folder that ./run was called from, as a file: URL.
        url = (self.root / "with-file" / name).as_uri()
        wait_for(lambda: "vq-shell: event deep-link %s" % json.dumps(url) in self.output(), 10,
                 "the file as a file: URL in the first window")

    def interrupt(self):
        """A ./run started while the first one still stops its stand-in waits for that stop,
        instead of finding the stand-in running."""
        (self.stubs / "hold-stop").touch()
        os.killpg(self.first.pid, signal.SIGINT)
        wait_for(lambda: self.calls()[-1] == "stand-in stop", 30, "the stand-in's stop")
        env = dict(headless_environment(self.root / "right-after", self.stubs, self.checkout),
                   VQ_STUB_FAIL_BUILD="1")
        self.next = subprocess.Popen([str(self.checkout / "run")], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        time.sleep(1)
        check(self.next.poll() is None, "the next ./run waits for the stop")
        (self.stubs / "hold-stop").unlink()
        self.first.wait(timeout=30)
        output, _ = self.next.communicate(timeout=60)
        check("waiting for the ./run that is stopping its cloud stand-in" in output, output)
        check("already running" not in output, output)
        calls = self.calls()[self.calls().index("stand-in stop"):]
        check(calls[0] == "stand-in stop" and calls[1].startswith("install-deps")
              and sorted(call.split(" ")[0] for call in calls[2:4]) == ["stand-in", "vq_build"]
              and calls[4:] == ["stand-in stop"],
              "Ctrl+C stops the stand-in, then the next ./run starts its own: %r" % calls)
        check(not (self.checkout / ".run" / "session.env").exists(), "the session is forgotten")

    def another_window(self):
        """A program that no ./run started holds the key list: ./run says so and starts nothing,
        where its program would hand over to that window and end."""
        env = headless_environment(self.root / "other-window", self.stubs, self.checkout)
        folder = pathlib.Path(env["XDG_CONFIG_HOME"]) / "vqst"
        folder.mkdir(mode=0o700)
        before = self.calls()
        with open(folder / ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            later = subprocess.run([str(self.checkout / "run")], env=env, capture_output=True,
                                   text=True, timeout=60)
        check(later.returncode == 1, "./run exits 1, not %d" % later.returncode)
        check("another Velquist window holds this key list (%s)" % folder in later.stderr,
              later.stderr)
        check(self.calls() == before, "nothing is prepared: %r" % self.calls()[len(before):])

    def packages(self):
        """The font for the page's Japanese texts is installed whenever none is there, with a
        display or without; screenshot tools only without one."""
        rows = [("no display, no Japanese font", False, False,
                 "install-deps x11-apps imagemagick fonts-ipafont-gothic"),
                ("no display, a Japanese font", False, True, "install-deps x11-apps imagemagick"),
                ("a display, no Japanese font", True, False, "install-deps fonts-ipafont-gothic"),
                ("a display, a Japanese font", True, True, "install-deps")]
        for number, (name, display, font, expected) in enumerate(rows):
            env = dict(headless_environment(self.root / ("packages-%d" % number), self.stubs,
                                            self.checkout), VQ_STUB_FAIL_BUILD="1")
            if display:
                env["DISPLAY"] = ":99"
            if font:
                env["VQ_STUB_JAPANESE_FONT"] = "1"
            before = len(self.calls())
            subprocess.run([str(self.checkout / "run")], env=env, capture_output=True,
                           timeout=60)
            installs = [call.rstrip() for call in self.calls()[before:]
                        if call.startswith("install-deps")]
            check(installs == [expected], "%s: %r" % (name, installs))

    def stop(self):
        if self.first and self.first.poll() is None:
            os.killpg(self.first.pid, signal.SIGKILL)
            self.first.wait()
        for later in (self.waiting, self.next):
            if later and later.poll() is None:
                later.kill()
                later.wait()

    def steps(self):
        return [("a ./run started during the first one's build waits", self.run_during_build),
                ("the first ./run starts the window", self.first_window),
                ("the waiting ./run then hands its link over and exits 0", self.waiting_run),
                ("a later ./run hands its link to that window and exits 0",
                 self.later_run_hands_over),
                ("a later ./run hands a file named relative to its folder over as a file: URL",
                 self.later_run_hands_over_a_file),
                ("Ctrl+C ends the first ./run and its stand-in; a ./run meanwhile waits",
                 self.interrupt),
                ("a window that no ./run started holds the key list", self.another_window),
                ("the packages with and without a display and a Japanese font", self.packages)]


def run(program, root):
    flows = RunFlows(program, root)
    try:
        return run_steps(flows.steps(), lambda: [], "run_script")
    finally:
        flows.stop()
        print("first ./run's output:\n" + flows.output())


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb",), "vq-e2e-run-", run))
