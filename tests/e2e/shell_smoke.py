#!/usr/bin/env python3
"""End-to-end smoke test of the program's shell under Xvfb.

  shell_smoke.py PROGRAM

1. WebKitWebDriver starts PROGRAM with VQ_AUTOMATION=1; the page is shown from app://localhost/ and the
   bridge answers program commands, rejects unknown ones with a plain string, refuses plugin
   commands that no grant allows and delivers events back to the page; the page cannot navigate
   away, and its local storage is still there after a restart.
   A call nested thousands of levels deep is refused with a plain string and the window goes on
   answering. The page's storage folder is private (0700), also when an older start left it open.
2. A real first instance runs; later starts hand their first argument over as the "deep-link"
   event (seen through the shell's VQ_SHELL_TRACE lines) and end with status 0, whatever their
   runtime folder; "--automation" is an argument like any other.
3. A key list file that is not JSON stops every start with status 101 and one line on standard
   error, before anything is handed over, and the file stays as it was. A key list folder that
   its group may write to (mkdir under the umask 002) stops it with the same status, the read
   failure and two more lines: the folder and why it is refused, and a command that puts it right.
4. When the web process of a real instance is killed, the page is loaded again and takes the
   event of a later start; a death long after a reload reloads again, while one right after a
   reload ends the program with status 101 and one line on standard error.
5. Where GL is software only (no GPU render node, or Mesa told so), the web process paints on the
   CPU, without Skia's GPU worker; a WEBKIT_SKIA_ENABLE_CPU_RENDERING the user set is kept.

Exits 77 (skipped) when Xvfb or WebKitWebDriver is missing.
"""
import contextlib
import http.server
import json
import os
import pathlib
import shlex
import signal
import subprocess
import sys
import threading
import time

from harness import (IDENTIFIER, WebDriver, call, check, fresh_environment, main, run_scenarios,
                     start_program, wait_for, xvfb)

PARSE_FAILURE = "カギファイルのパースに失敗しました"
READ_FAILURE = "カギファイルの読み込みに失敗しました"


@contextlib.contextmanager
def outside_page():
    """A page on loopback that a view without the navigation lock would show."""
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b"<!doctype html><title>outside</title>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/outside" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


def mode_of(path):
    return path.stat().st_mode & 0o777


def deep_emit_is_refused(driver):
    # Deep enough to overflow the main thread's stack in the JSON writer, and still within what
    # WebKit's own message serialisation carries.
    answer = driver.run_async("""
const done = arguments[arguments.length - 1];
let payload = 0;
for (let level = 0; level < 20000; level++) payload = [payload];
window.__VQ_IPC__.invoke('plugin:event|emit', { event: 'vq-e2e', payload }).then(
  (value) => done({ value }),
  (error) => done({ error, type: typeof error }));
""")
    check(answer == {"error": "malformed call: nested deeper than 128 levels", "type": "string"},
          "an emit nested 20000 levels deep: %r" % answer)
    answer = call(driver, "plugin:event|emit", {"event": "vq-e2e", "payload": [[["shallow"]]]})
    check(answer == {"value": None}, "the window answers after the deep emit: %r" % answer)


def page_and_bridge(program, env):
    driver = WebDriver(env)
    try:
        driver.start(program)
        wait_for(lambda: driver.run("return document.readyState") == "complete", 10, "the page")
        check(driver.run("return location.href") == "app://localhost/", "the page address")
        check(driver.run("return document.title") == "velquist", "the page title")
        check(driver.run("return window.__VQ_IPC__.osType") == "linux", "the os type")

        answer = call(driver, "plugin:window|get_all_windows")
        check(answer == {"value": ["main"]}, "the one window: %r" % answer)
        answer = call(driver, "plugin:window|inner_size")
        check(answer.get("value", {}).get("width") == 800
              and answer["value"].get("height") == 600, "the window size: %r" % answer)
        answer = call(driver, "plugin:window|title")
        check(answer == {"value": ""}, "the window title: %r" % answer)

        answer = call(driver, "is_from_microsoft_store")
        check(answer == {"value": False}, "is_from_microsoft_store: %r" % answer)

        answer = call(driver, "get_key_map", {"uid": "nobody"})
        check(answer == {"error": "カギデータの取得に失敗しました。", "type": "string"},
              "get_key_map for a user without keys: %r" % answer)

        target = os.path.join(env["HOME"], "not-chosen.txt")
        answer = call(driver, "plugin:fs|write_text_file", {"path": target, "contents": "x"})
        check(answer.get("type") == "string" and target in answer["error"]
              and not os.path.exists(target), "a write to a path no dialog returned: %r" % answer)

        answer = call(driver, "no_such_command")
        check(answer == {"error": "command no_such_command not found", "type": "string"},
              "an unknown command: %r" % answer)

        answer = call(driver, "plugin:window|close")
        check(answer.get("type") == "string" and "plugin:window|close" in answer["error"],
              "a command without a grant: %r" % answer)

        heard = driver.run_async("""
const done = arguments[arguments.length - 1];
window.__VQ_IPC__.listen('vq-e2e', (message) => done(message.payload))
  .then(() => window.__VQ_IPC__.invoke('plugin:event|emit', { event: 'vq-e2e', payload: [1, 'x'] }))
  .catch((error) => done({ error }));
""")
        check(heard == [1, "x"], "an event sent through the shell: %r" % heard)
        deep_emit_is_refused(driver)

        with outside_page() as address:
            driver.run("location.href = %s" % json.dumps(address))
            time.sleep(0.5)
            check(driver.run("return location.href") == "app://localhost/",
                  "navigation away from the page is refused")

        # A page address that the page does not know still gets the entry page.
        driver.run("location.href = 'app://localhost/user'")
        wait_for(lambda: driver.run("return location.href") == "app://localhost/user", 10,
                 "the page at /user")
        wait_for(lambda: driver.run("return document.readyState") == "complete", 10, "/user")
        check(driver.run("return document.title") == "velquist", "/user answers the entry page")

        driver.run("localStorage.setItem('vq-e2e', 'kept')")
    finally:
        driver.close()

    # The saved sign-in lives in the page's storage: the folders made for it are the user's own.
    storage = pathlib.Path(env["XDG_DATA_HOME"]) / IDENTIFIER / "webview"
    check((mode_of(storage.parent), mode_of(storage)) == (0o700, 0o700),
          "the modes of the storage folder and its parent: %o, %o"
          % (mode_of(storage.parent), mode_of(storage)))
    storage.chmod(0o755)  # as an older version of the program left it

    # The page's storage outlives the program.
    driver = WebDriver(env)
    try:
        driver.start(program)
        wait_for(lambda: driver.run("return document.readyState") == "complete", 10, "the page")
        kept = driver.run("return localStorage.getItem('vq-e2e')")
        check(kept == "kept", "local storage after a restart: %r" % kept)
        check(mode_of(storage) == 0o700, "an open storage folder is made private: %o"
              % mode_of(storage))
    finally:
        driver.close()


def second_starts(program, env, root):
    log_path = root / "first.log"
    trace_env = dict(env, VQ_SHELL_TRACE="1")
    with open(log_path, "w") as log:
        first = subprocess.Popen([program], env=trace_env, stdout=log, stderr=log)
    log = lambda: log_path.read_text(encoding="utf-8")
    try:
        wait_for(lambda: "vq-shell: page ready app://localhost/" in log(), 15, "the first window")

        link = "velquist://share?id=e2e-1"
        later = start_program(program, env, link)
        check(later.returncode == 0, "a later start exits 0, not %d: %s" % (later.returncode,
                                                                            later.stderr))
        wait_for(lambda: 'vq-shell: event deep-link "%s"' % link in log(), 5, "the deep-link event")
        check('vq-shell: event deep-link://new-url ["%s"]' % link in log(),
              "the deep-link plugin announces the link")

        check(start_program(program, env).returncode == 0, "a later start without arguments")
        # Each of these is delivered exactly as given, and only the first argument: a path that
        # names no file as well.
        for first_argument in ("velquist:/route/x", "file:///tmp/a%20b.vqst",
                               str(root / "absent.vqst")):
            check(start_program(program, env, first_argument, "ignored").returncode == 0,
                  "a later start with %s and a second argument" % first_argument)
            wait_for(lambda: 'vq-shell: event deep-link %s' % json.dumps(first_argument) in log(),
                     5, "the argument %s" % first_argument)
        events = [line for line in log().splitlines() if line.startswith("vq-shell: event deep-link ")]
        check(len(events) == 4, "only starts with arguments send the event: %r" % events)
        check(not any("ignored" in line for line in events), "second arguments are not sent")

        # One program per key list: the runtime folder has no say, and no argument switches the
        # hand-over off.
        other_runtime = root / "other-runtime"
        other_runtime.mkdir(mode=0o700)
        without_runtime = {name: value for name, value in env.items() if name != "XDG_RUNTIME_DIR"}
        for name, later_env, argument in (
                ("another runtime folder", dict(env, XDG_RUNTIME_DIR=str(other_runtime)),
                 "velquist://share?id=runtime"),
                ("no runtime folder", without_runtime, "velquist://share?id=no-runtime"),
                ("--automation", env, "--automation")):
            later = start_program(program, later_env, argument)
            check(later.returncode == 0, "a later start with %s exits 0, not %d: %s"
                  % (name, later.returncode, later.stderr))
            wait_for(lambda: 'vq-shell: event deep-link %s' % json.dumps(argument) in log(), 5,
                     "the hand-over with %s" % name)

        key_list = pathlib.Path(env["XDG_CONFIG_HOME"]) / "vqst" / "keylist.json"
        key_list.parent.mkdir(parents=True, exist_ok=True)
        key_list.write_text("{not json", encoding="utf-8")
        stopped_link = "velquist://share?id=e2e-2"
        stopped = start_program(program, env, stopped_link)
        check(stopped.returncode == 101, "a damaged key list stops a later start too")
        time.sleep(0.3)
        # The whole link: the log names this run's folder, whose random name may hold "e2e-2".
        check(stopped_link not in log(), "a stopped start hands nothing over")
        key_list.unlink()
        check(first.poll() is None, "the first instance keeps running")
        check("Error while emitting" not in log(), "every event reached the page")
    finally:
        first.terminate()
        first.wait()


def damaged_key_list(program, env):
    key_list = pathlib.Path(env["XDG_CONFIG_HOME"]) / "vqst" / "keylist.json"
    key_list.parent.mkdir(parents=True, exist_ok=True)
    key_list.write_bytes(b'{"uid": [broken')
    before = key_list.stat()
    stopped = start_program(program, env)
    check(stopped.returncode == 101, "exit status %d" % stopped.returncode)
    check(stopped.stderr == PARSE_FAILURE + "\n", "standard error: %r" % stopped.stderr)
    after = key_list.stat()
    check(key_list.read_bytes() == b'{"uid": [broken', "the key list file is unchanged")
    check((before.st_mtime_ns, before.st_size) == (after.st_mtime_ns, after.st_size),
          "the key list file was not rewritten")


def refused_key_list_folder(program, env):
    folder = pathlib.Path(env["XDG_CONFIG_HOME"]) / "vqst"
    folder.mkdir()
    folder.chmod(0o775)
    stopped = start_program(program, env)
    check(stopped.returncode == 101, "exit status %d" % stopped.returncode)
    fix = "chmod 700 %s" % shlex.quote(str(folder))
    expected = [READ_FAILURE,
                "refused the key list's folder %s: its group (gid %d) may write to it (mode 0775) "
                "and so put keys of their own in it" % (folder, folder.stat().st_gid),
                "make it yours alone: " + fix]
    check(stopped.stderr.splitlines() == expected, "standard error: %r" % stopped.stderr)
    check(not (folder / "keylist.json").exists(), "no key list was written")
    subprocess.run(fix, shell=True, check=True)
    check(folder.stat().st_mode & 0o777 == 0o700, "the command given makes the folder private")


def descendants(pid):
    """The processes below `pid`, as {pid: command name}."""
    parents, names = {}, {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue  # ended meanwhile
        # "pid (name) state ppid ...": the name may hold spaces and parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parents[int(entry.name)] = int(stat[stat.rindex(")") + 2:].split()[1])
        names[int(entry.name)] = name
    found, frontier = {}, [pid]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent and child not in found:
                found[child] = names[child]
                frontier.append(child)
    return found


def web_process_of(root_pid, other_than=()):
    """The one web process below root_pid that is none of other_than, or None."""
    processes = [pid for pid, name in descendants(root_pid).items()
                 if name.startswith("WebKitWebProc") and pid not in other_than]
    return processes[0] if len(processes) == 1 else None


def killed_web_process(program, env, root):
    # WebDriver ends its session when the page's process dies, so this watches a real instance
    # through its trace lines and reaches its page with a second start instead.
    log_path = root / "first.log"
    with open(log_path, "w") as log:
        first = subprocess.Popen([program], env=dict(env, VQ_SHELL_TRACE="1"), stdout=log,
                                 stderr=log)
    log = lambda: log_path.read_text(encoding="utf-8")
    loads = lambda: log().count("vq-shell: page ready app://localhost/")
    reloads = lambda: log().count("vq-shell: web process crashed, reloading")
    killed = []

    def kill_web_process():
        pid = wait_for(lambda: web_process_of(first.pid, killed), 10, "a web process")
        os.kill(pid, signal.SIGKILL)
        killed.append(pid)

    try:
        wait_for(lambda: loads() == 1, 15, "the window")
        kill_web_process()
        wait_for(lambda: loads() == 2, 15, "the page to be loaded again")
        reloaded = time.monotonic()
        check(reloads() == 1, "one reload: %r" % log())
        link = "velquist://share?id=after-reload"
        later = start_program(program, env, link)
        check(later.returncode == 0, "a later start after the reload: %s" % later.stderr)
        wait_for(lambda: 'vq-shell: event deep-link "%s"' % link in log(), 5,
                 "the deep-link event on the reloaded page")
        check("Error while emitting" not in log(), "the reloaded page took the event")

        # Long after the reload, a death is one more reason to reload.
        time.sleep(max(0, reloaded + 6 - time.monotonic()))
        kill_web_process()
        wait_for(lambda: loads() == 3, 15, "the page to be loaded once more")
        check(first.poll() is None and reloads() == 2, "the program goes on after a late death")

        # Right after a reload: the program ends.
        kill_web_process()
        status = first.wait(timeout=15)
        check(status == 101, "the exit status after a death right after a reload: %d" % status)
        errors = [line for line in log().splitlines() if "error" in line.lower()]
        check(errors == ["error while running the application: the page's web process crashed "
                         "again right after the page was reloaded"],
              "standard error: %r" % errors)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()


def painting_under_software_gl(program, env, root):
    # Skia's GPU worker died inside Mesa's software renderer (swrast_dri.so); where that is the
    # only GL the web process must paint on the CPU, and a choice the user made stays.
    cases = [("Mesa told to render in software", {"LIBGL_ALWAYS_SOFTWARE": "1"}, "1"),
             ("the user's choice of GPU painting",
              {"LIBGL_ALWAYS_SOFTWARE": "1", "WEBKIT_SKIA_ENABLE_CPU_RENDERING": "0"}, "0")]
    if not list(pathlib.Path("/dev/dri").glob("renderD*")):
        # Without a render node Mesa has nothing but its software renderer.
        cases.insert(0, ("no GPU", {}, "1"))
    log_path = root / "painting.log"
    for name, extra, expected in cases:
        with open(log_path, "w") as log:
            first = subprocess.Popen([program], env=dict(env, VQ_SHELL_TRACE="1", **extra),
                                     stdout=log, stderr=log)
        try:
            wait_for(lambda: "vq-shell: page ready" in log_path.read_text(encoding="utf-8"), 15,
                     "the window (%s)" % name)
            pid = wait_for(lambda: web_process_of(first.pid), 10, "the web process")
            environment = dict(line.split("=", 1) for line in pathlib.Path(
                "/proc/%d/environ" % pid).read_text().split("\0") if "=" in line)
            painting = environment.get("WEBKIT_SKIA_ENABLE_CPU_RENDERING")
            check(painting == expected, "%s: the web process has WEBKIT_SKIA_ENABLE_CPU_RENDERING=%r"
                  % (name, painting))
            if expected == "1":
                threads = {path.read_text().strip()
                           for path in pathlib.Path("/proc/%d/task" % pid).glob("*/comm")}
                check("SkiaGPUWorker" not in threads, "%s: no Skia GPU worker: %r" % (name, threads))
        finally:
            first.terminate()
            first.wait()


def run(program, root):
    scenarios = [("page and bridge", lambda env, root: page_and_bridge(program, env)),
                 ("second starts", lambda env, root: second_starts(program, env, root)),
                 ("damaged key list", lambda env, root: damaged_key_list(program, env)),
                 ("refused key list folder",
                  lambda env, root: refused_key_list_folder(program, env)),
                 ("killed web process", lambda env, root: killed_web_process(program, env, root)),
                 ("painting under software GL",
                  lambda env, root: painting_under_software_gl(program, env, root))]
    with xvfb() as display:
        # Each scenario in a home of its own.
        def alone(scenario, folder):
            folder.mkdir()
            scenario(fresh_environment(folder, display), folder)

        return run_scenarios([(name, lambda scenario=scenario, number=number:
                               alone(scenario, root / str(number)))
                              for number, (name, scenario) in enumerate(scenarios)])


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb", "WebKitWebDriver"), "vq-e2e-", run))
