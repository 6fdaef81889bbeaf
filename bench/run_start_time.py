#!/usr/bin/env python3
"""Times ./run from its start to the window, that is to the moment the program's page is ready.

  bench/run_start_time.py [CHECKOUT]

Runs CHECKOUT/run (default: this repository) without a display, so that it starts its own Xvfb,
with fresh HOME and XDG folders and the program's trace on. Echoes ./run's output with the
seconds since the start in front of each line, prints the time to the window, then ends ./run
as Ctrl+C would. Run it on a fresh clone for a first start, then again for a warm one.
It starts the cloud stand-in on its fixed ports: run it under `flock /tmp/vq-stand-in.lock`, or
give the stand-in other ports through VQ_CLOUD_AUTH_PORT and the like (the page then reaches no
cloud, which changes nothing up to the window).
"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

READY = "vq-shell: page ready"


def main():
    if len(sys.argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    checkout = pathlib.Path(sys.argv[1] if len(sys.argv) == 2 else __file__).resolve()
    if checkout.is_file():
        checkout = checkout.parents[1]
    home = pathlib.Path(tempfile.mkdtemp(prefix="vq-run-time-"))
    env = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
    for name in ("config", "data", "runtime", "cache"):
        (home / name).mkdir(mode=0o700)
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_DATA_HOME=str(home / "data"), XDG_RUNTIME_DIR=str(home / "runtime"),
               XDG_CACHE_HOME=str(home / "cache"), VQ_SHELL_TRACE="1", NO_AT_BRIDGE="1",
               DBUS_SESSION_BUS_ADDRESS="unix:path=%s" % (home / "no-session-bus"))
    started = time.monotonic()
    run = subprocess.Popen([str(checkout / "run")], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace",
                           start_new_session=True)
    window = None
    try:
        for line in run.stdout:
            print("%7.1f  %s" % (time.monotonic() - started, line.rstrip()), flush=True)
            if line.startswith(READY):
                window = time.monotonic() - started
                break
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGINT)
        run.wait()
        shutil.rmtree(home, ignore_errors=True)
    if window is None:
        print("./run ended with status %d before the window was ready" % run.returncode)
        return 1
    print("./run to the window: %.1f s" % window)
    return 0


if __name__ == "__main__":
    sys.exit(main())
