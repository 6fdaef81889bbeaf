#!/usr/bin/env python3
"""End-to-end checks of the window while it works on files, under Xvfb.

  window_files.py PROGRAM

1. Commands leave the window free: the event that init_key sends reaches the page before its
   reply, and while a 512 MiB file is being locked through the bridge, a window query sent after
   the lock answers before it.
2. A file dropped onto the window by another X client through the XDND protocol (drag_source.py,
   moved by xdotool) reaches the page as "drag-enter" and "drag-drop" events with its native path,
   its name holding a space and non-ASCII letters.
3. A later start with a file: URL, percent-encoded as file managers pass it, hands the URL text
   unchanged to the running window as the "deep-link" event.
4. Closing the window while a 2 GiB file is being locked ends the program without finishing the
   lock: no locked file, nothing beside it, and the key list free for the next start.

Exits 77 (skipped) when Xvfb, WebKitWebDriver, xdotool or Python's GTK bindings are missing.
"""
import fcntl
import json
import pathlib
import subprocess
import sys
import time
import urllib.parse

from harness import (Failure, WebDriver, bytes_read, call, check, close_window,
                     fresh_environment, gtk_python, main, program_pid, run_scenarios, start_call,
                     start_program, wait_for, xdotool, xvfb)

DRAG_SOURCE = pathlib.Path(__file__).resolve().parent / "drag_source.py"
LOCK_BYTES = 512 << 20
CLOSED_LOCK_BYTES = 2 << 30
DROPPED_NAME = "受け取り 書類 ü.txt"
OPENED_NAME = "届いた ファイル é.vqst"

# Runs calls in the order given and notes each answer's arrival in window.__vqOrder.
ORDERED_CALLS = """
window.__vqOrder = [];
for (const [name, cmd, args] of %s) {
  window.__VQ_IPC__.invoke(cmd, args).then(
    () => window.__vqOrder.push(name),
    (error) => window.__vqOrder.push(name + ' failed: ' + error));
}
"""


def make_key(driver, uid):
    """A key of `uid` on the device, and the public key to lock for it."""
    heard = driver.run_async("""
const done = arguments[arguments.length - 1];
const order = [];
window.__VQ_IPC__.listen('update-key-map', () => order.push('event'))
  .then(() => window.__VQ_IPC__.invoke('init_key', { uid: '%s', ownerName: 'E2E' }))
  .then((id) => { order.push('reply'); done({ order, id }); },
        (error) => done({ error }));
""" % uid)
    check(heard.get("order") == ["event", "reply"],
          "init_key's event before its reply: %r" % heard)
    address = call(driver, "generate_key_address", {"uid": uid, "keyId": heard["id"]})
    check("value" in address, "generate_key_address: %r" % address)
    return address["value"]["publicKey"]


def event_before_reply_and_lock(driver, root):
    public_key = make_key(driver, "e2e")

    plain = root / "large.bin"
    with open(plain, "wb") as large:
        large.truncate(LOCK_BYTES)
    locked = root / "large.bin.vqst"
    driver.run(ORDERED_CALLS % json.dumps([
        ["lock", "encrypt_file", {"publicKeyString": public_key,
                                  "targetPath": str(plain), "encryptedFilePath": str(locked)}],
        ["inner_size", "plugin:window|inner_size", {}]]))
    order = wait_for(lambda: (lambda seen: seen if len(seen) == 2 else None)(
        driver.run("return window.__vqOrder")), 300, "the lock and the query")
    check(order == ["inner_size", "lock"], "the window query answers before the lock: %r" % order)
    check(locked.stat().st_size > LOCK_BYTES, "the locked file is there")


def dropped_file(driver, env, root, python):
    dropped = root / DROPPED_NAME
    dropped.write_text("dropped", encoding="utf-8")
    driver.run("""
window.__vqDrags = [];
for (const name of ['drag-enter', 'drag-drop']) {
  window.__VQ_IPC__.listen(name, (event) => window.__vqDrags.push([name, event.payload.paths]));
}
""")
    time.sleep(0.2)  # the listeners register through the bridge
    position = call(driver, "plugin:window|inner_position")["value"]
    size = call(driver, "plugin:window|inner_size")["value"]
    target = "%d,%d" % (position["x"] + size["width"] // 2, position["y"] + size["height"] // 2)
    source = subprocess.run([python, str(DRAG_SOURCE), "--to", target, str(dropped)], env=env,
                            capture_output=True, text=True, timeout=60)
    check(source.returncode == 0, "the window accepted the drop: %s %s" % (source.stdout,
                                                                          source.stderr))
    check("%20" in source.stdout and "%E5%8F%97" in source.stdout,
          "the source offered a percent-encoded URI: %r" % source.stdout)
    drags = wait_for(lambda: (lambda seen: seen if any(n == "drag-drop" for n, _ in seen) else None)(
        driver.run("return window.__vqDrags")), 10, "the drag-drop event")
    check(drags == [["drag-enter", [str(dropped)]], ["drag-drop", [str(dropped)]]],
          "the page heard the native path: %r" % drags)


def opened_file(program, env, root):
    opened = root / OPENED_NAME
    opened.write_bytes(b"locked")
    url = "file://" + urllib.parse.quote(str(opened))
    log_path = root / "first.log"
    with open(log_path, "w") as log:
        first = subprocess.Popen([program], env=dict(env, VQ_SHELL_TRACE="1"), stdout=log,
                                 stderr=log)
    log = lambda: log_path.read_text(encoding="utf-8")
    try:
        wait_for(lambda: "vq-shell: page ready app://localhost/" in log(), 15, "the first window")
        later = start_program(program, env, url)
        check(later.returncode == 0, "the later start exits 0: %s" % later.stderr)
        wait_for(lambda: "vq-shell: event deep-link %s" % json.dumps(url) in log(), 5,
                 "the deep-link event with %s" % url)
    finally:
        first.terminate()
        first.wait()


def ended(pid):
    try:
        state = pathlib.Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return True
    return state in ("Z", "X")


def closed_during_a_lock(program, env, root):
    files = root / "closed"
    files.mkdir()
    plain = files / "large.bin"
    with open(plain, "wb") as large:
        large.truncate(CLOSED_LOCK_BYTES)
    locked = files / "large.bin.vqst"
    # The session stays open until the program has ended by itself: WebKitWebDriver kills the
    # program when its session goes.
    driver = WebDriver(env)
    try:
        driver.start(program)
        wait_for(lambda: driver.run("return document.readyState") == "complete", 10, "the page")
        public_key = make_key(driver, "closing")
        pid = program_pid(driver)
        before = bytes_read(pid)
        start_call(driver, "encrypt_file", {"publicKeyString": public_key,
                                            "targetPath": str(plain),
                                            "encryptedFilePath": str(locked)})
        wait_for(lambda: bytes_read(pid) - before > CLOSED_LOCK_BYTES // 16, 60,
                 "the lock to be under way")
        window = xdotool(env, "search", "--onlyvisible", "--pid", str(pid)).split()[0]
        close_window(env, window)
        wait_for(lambda: ended(pid), 120, "the program to end")
    finally:
        driver.close()
    check(not locked.exists(), "the lock did not finish after the window had gone")
    check(sorted(path.name for path in files.iterdir()) == ["large.bin"],
          "nothing was left beside the file: %r" % sorted(files.iterdir()))
    with open(pathlib.Path(env["XDG_CONFIG_HOME"]) / "vqst" / ".lock", "rb") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise Failure("the key list is still locked after the program ended")


def run(program, root):
    python = gtk_python()
    with xvfb() as display:
        # Each program run gets its own home: the driven one may still be ending when the next
        # one starts.
        env = fresh_environment(root, display)
        files = root / "files"
        files.mkdir()
        driver = WebDriver(env)
        try:
            driver.start(program)
            wait_for(lambda: driver.run("return document.readyState") == "complete", 10,
                     "the page")
            counts = run_scenarios([
                ("event before reply, window free during a lock",
                 lambda: event_before_reply_and_lock(driver, files)),
                ("a dropped file", lambda: dropped_file(driver, env, files, python)),
            ])
        finally:
            driver.close()
        second_root = root / "second"
        second_root.mkdir()
        second_env = fresh_environment(second_root, display)
        counts = run_scenarios([("a file opened from the file manager",
                                 lambda: opened_file(program, second_env, files))], counts)
        third_root = root / "third"
        third_root.mkdir()
        third_env = fresh_environment(third_root, display)
        return run_scenarios([("closing the window during a lock",
                               lambda: closed_during_a_lock(program, third_env, third_root))],
                             counts)


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb", "WebKitWebDriver", "xdotool"), "vq-e2e-", run,
                  missing_extra=() if gtk_python() else ("python3-gi with GTK 3",)))
