"""The frame that the end-to-end flow scripts share: their steps in order, and their entry point.

A flow script gives `main` its usage text, the tools it needs, a prefix for its temporary folder
and a `run(program, root)` that builds its flows and hands their steps to `run_steps`.
"""
import contextlib
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from shell_smoke import SKIP, Failure, remove_tree


class Skip(Exception):
    """Something the flows need (Xvfb, the stand-in, a tool) is not there."""


def report(status, line):
    print("%-4s %s" % (status, line), flush=True)


def run_steps(steps, windows, shot_prefix, before_each=None):
    """Runs the named steps in order, each on what the ones before left; after a failure the rest
    are skipped. At a failure, every window that `windows()` gives as (name, window) is saved as
    a screenshot. Returns the count of each outcome."""
    counts = {"ok": 0, "FAIL": 0, "skip": 0}
    for name, step in steps:
        if counts["FAIL"]:
            counts["skip"] += 1
            report("skip", name)
            continue
        started = time.monotonic()
        try:
            if before_each:
                before_each()
            step()
            counts["ok"] += 1
            report("ok", "%s (%.1fs)" % (name, time.monotonic() - started))
        except (Failure, subprocess.SubprocessError) as error:
            counts["FAIL"] += 1
            details = getattr(error, "stderr", None) or ""
            report("FAIL", ("%s: %s %s" % (name, error, details)).rstrip())
            for window_name, window in windows():
                with contextlib.suppress(Failure, OSError):
                    shot = pathlib.Path.cwd() / ("%s-%s.png" % (shot_prefix, window_name))
                    window.screenshot(shot)
                    report("", "%s's window at the failure: %s" % (window_name, shot))
    return counts


def main(usage, tools, folder_prefix, run, missing_extra=()):
    """The entry of a flow script: PROGRAM as its one argument. Exits 77 (skipped) when a tool is
    missing or `run` raises Skip, 1 when a step failed."""
    if len(sys.argv) != 2:
        print(usage, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    missing = [tool for tool in tools if shutil.which(tool) is None] + list(missing_extra)
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
        return SKIP
    # A stop by ctest's timeout or Ctrl+C still stops the stand-in and the programs.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda number, _: sys.exit("stopped by signal %d" % number))
    root = pathlib.Path(tempfile.mkdtemp(prefix=folder_prefix))
    try:
        counts = run(program, root)
    except Skip as reason:
        print("skipped: %s" % reason)
        return SKIP
    finally:
        remove_tree(root)
    print("%d passed, %d failed, %d skipped" % (counts["ok"], counts["FAIL"], counts["skip"]))
    return 1 if counts["FAIL"] else 0
