#!/usr/bin/env python3
"""Start-up time and idle memory of the program against a bare WebKitGTK window.

Both load the same page (ui/dist) in an 800x600 window on a private Xvfb display. For each run it
measures exec -> page loaded (the "page ready" line on standard error) and, after a few idle
seconds, the resident memory of the whole process tree (the program and its web processes).

Build first, from the repository root:
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON
  cmake --build build/bench -j --target velquist bare_webview
Then: bench/shell_startup_compare.py [RUNS]
"""

import os
import select
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = Path(os.environ.get("BUILD", ROOT / "build" / "bench"))
IDLE_SECONDS = 3.0


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = os.read(read_end, 16).decode().strip()
    os.close(read_end)
    return xvfb, ":" + display


def tree_rss_kib(root_pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry.name))
            except OSError:
                pass
    total, pending = 0, [root_pid]
    while pending:
        pid = pending.pop()
        pending.extend(children.get(pid, []))
        try:
            for line in Path("/proc/%d/status" % pid).read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(command, display):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                   XDG_RUNTIME_DIR=home, VQ_SHELL_TRACE="1")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        started = time.monotonic()
        process = subprocess.Popen(command, env=env, stderr=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL)
        loaded = None
        buffer = b""
        while loaded is None and time.monotonic() - started < 30:
            ready, _, _ = select.select([process.stderr], [], [], 0.5)
            if ready:
                chunk = os.read(process.stderr.fileno(), 4096)
                if not chunk:
                    break
                buffer += chunk
                if b"page ready" in buffer:
                    loaded = time.monotonic() - started
        time.sleep(IDLE_SECONDS)
        rss = tree_rss_kib(process.pid)
        process.terminate()
        process.wait(timeout=10)
        if loaded is None:
            sys.exit("%s never loaded its page: %s" % (command[0], buffer.decode(errors="replace")))
        return loaded * 1000, rss / 1024


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    program, bare = BUILD / "velquist", BUILD / "bench" / "bare_webview"
    for binary in (program, bare):
        if not binary.exists():
            sys.exit("no %s: build it first (see the top of this script)" % binary)
    xvfb, display = start_xvfb()
    try:
        results = {"velquist": [], "bare": []}
        for _ in range(runs):  # interleaved, so both see the same machine
            results["velquist"].append(one_run([str(program)], display))
            results["bare"].append(one_run([str(bare), str(ROOT / "ui" / "dist")], display))
    finally:
        xvfb.terminate()
    medians = {name: (statistics.median(r[0] for r in runs_),
                      statistics.median(r[1] for r in runs_)) for name, runs_ in results.items()}
    print("%-10s %18s %16s" % ("", "exec->loaded (ms)", "idle RSS (MiB)"))
    for name, (loaded, rss) in medians.items():
        print("%-10s %18.0f %16.1f" % (name, loaded, rss))
    # Each ratio is taken within a round; min / median / max over the rounds.
    for column, label, target in ((0, "exec->loaded", "<= 1.3"), (1, "idle RSS", "<= 1.2")):
        ratios = sorted(v[column] / b[column]
                        for v, b in zip(results["velquist"], results["bare"]))
        print("ratio %-13s %.2f / %.2f / %.2f   (min / median / max; target %s)" % (
            label, ratios[0], statistics.median(ratios), ratios[-1], target))

if __name__ == "__main__":
    main()
