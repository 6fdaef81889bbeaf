#!/usr/bin/env python3
"""End-to-end test of an update: the per-user installer, the feed and the program's own update
bar, in a private HOME against the local cloud stand-in.

  update_journey.py --build BUILD --identity FOLDER --feed-port PORT

BUILD holds the program at 1.1.4 and at 1.1.5 in the installer components "journey-1.1.4" and
"journey-1.1.5", built to trust the release key and the feed authority in FOLDER and a feed at
https://127.0.0.1:PORT. The test makes their installers with CPack, installs 1.1.4 with its
installer, signs up and makes a key. A feed that offers 1.1.5 signed with another key shows no
bar and installs nothing, nor does a feed that offers 1.1.4's own signed installer as 1.1.5; once
the feed offers the properly signed 1.1.5,
the bar appears, "再起動" ends the program, the installer replaces it and starts it again, and
the program that comes back is 1.1.5 with the account's key and the page's data. Prints the
installer's size, the time from "再起動" to the new window, and the CPU time the test used.

Exits 77 (skipped) when Xvfb, WebKitWebDriver or the stand-in cannot start.
"""
import argparse
import contextlib
import functools
import http.server
import json
import os
import pathlib
import resource
import shutil
import signal
import ssl
import subprocess
import sys
import threading
import time

from harness import (RECORD_BRIDGE, SKIP, Account, Failure, WebDriver, Window, button, call, check,
                     cloud_stand_in, fresh_environment, install_recording_browser, port_taken,
                     run_in_folder, run_steps, tools_missing, wait_for, x_server)

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
FEED_ENTRY = REPOSITORY / "packaging" / "make_feed_entry.py"
UPDATE_OFFERED = "アップデートがあります。アプリの"
RESTART = "再起動"
SETTINGS_LINK = "//a[@aria-label='設定']"
PAGE_READY = "vq-shell: page ready app://localhost/"


# --- installers and the feed ------------------------------------------------------------------------


def make_installer(build, version, out):
    """The installer of the journey's program at `version`, made by CPack like the real one."""
    name = "velquist-%s-linux-x86_64" % version
    subprocess.run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-B", str(out),
                    "-D", "CPACK_INSTALL_CMAKE_PROJECTS=%s;velquist;journey-%s;/" % (build, version),
                    "-D", "CPACK_PACKAGE_VERSION=" + version, "-D", "CPACK_PACKAGE_FILE_NAME=" + name],
                   check=True, capture_output=True, text=True)
    return out / (name + ".sh")


class Feed:
    """The update feed on a fixed port over HTTPS, serving one folder and noting each request."""

    def __init__(self, folder, port, identity):
        requests = self.requests = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        self.folder = folder
        self.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), functools.partial(Handler, directory=str(folder)))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(identity / "server.pem", identity / "server.key")
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.url = "https://127.0.0.1:%d/velquist/release/" % port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def offer(self, installer, version, secret_key, offered_as=None):
        """Publishes `installer` signed by `secret_key` as `version`, as a maker would; a feed that
        is not the maker's may then offer it as `offered_as`, since nothing signs the manifest."""
        release = self.folder / "velquist" / "release"
        release.mkdir(parents=True, exist_ok=True)
        published = release / installer.name
        shutil.copyfile(installer, published)
        subprocess.run([sys.executable, str(FEED_ENTRY), str(published), "--version", version,
                        "--url", self.url + installer.name, "--secret-key", str(secret_key),
                        "--out", str(release / "latest.json")],
                       check=True, capture_output=True, text=True)
        if offered_as:
            manifest = release / "latest.json"
            entry = json.loads(manifest.read_text(encoding="utf-8"))
            entry["version"] = offered_as
            manifest.write_text(json.dumps(entry), encoding="utf-8")
        self.requests.clear()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# --- processes ------------------------------------------------------------------------------------


def processes_of(program):
    """The processes that run the file at `program` now (not a replaced one)."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            with contextlib.suppress(OSError):
                if os.readlink(entry / "exe") == str(program):
                    found.append(int(entry.name))
    return found


def end_processes(pids):
    for pid in pids:
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGTERM)
    wait_for(lambda: not any(pathlib.Path("/proc/%d" % pid).exists() for pid in pids), 20,
             "the programs to end")


# --- the journey ------------------------------------------------------------------------------------


class Journey:
    def __init__(self, args, root, env):
        self.args = args
        self.root = root
        self.env = env
        self.data = pathlib.Path(env["XDG_DATA_HOME"])
        self.installed = self.data / "velquist" / "bin" / "velquist"
        self.log_path = root / "program.log"
        self.account = Account(str(self.installed), env)
        self.feed = None
        self.installers = {}
        self.notes = []

    def window(self):
        return self.account.window

    def start(self):
        """The installed program through WebDriver, its output (and that of whatever it starts)
        going to the log."""
        with open(self.log_path, "a") as log:
            driver = WebDriver(self.env, output=log)
        try:
            driver.start(str(self.installed))
            window = Window(driver)
            wait_for(lambda: window.run("return document.readyState") == "complete", 10, "the page")
            window.run(RECORD_BRIDGE)
        except BaseException:
            driver.close()
            raise
        self.account.window = window
        return window

    def calls(self, command):
        return self.window().run("return window.__vqCalls.filter((c) => c.cmd === %s)"
                                 % json.dumps(command))

    def run_installer(self, version, *args):
        return subprocess.run(["sh", str(self.installers[version]), *args], env=self.env,
                              capture_output=True, text=True, timeout=120)

    # The steps.

    def make_installers(self):
        out = self.root / "installers"
        for version in ("1.1.4", "1.1.5"):
            self.installers[version] = make_installer(self.args.build, version, out / version)
        self.notes.append("installer of the journey's 1.1.4 (sanitizer build): %d bytes"
                          % self.installers["1.1.4"].stat().st_size)

    def install(self):
        done = self.run_installer("1.1.4", "--passive")
        check(done.returncode == 0, "the install: %d %s %s"
              % (done.returncode, done.stdout, done.stderr))
        check(os.access(self.installed, os.X_OK), "the program is installed")

    def sign_up_with_a_key(self):
        self.start()
        self.account.window.wait_text("アカウント作成")
        self.account.sign_up()
        self.account.verify_and_continue()
        w = self.window()
        w.click(button("カギの作成"))
        w.click(button("作成", "//div[@role='dialog']"))
        w.find(SETTINGS_LINK, seconds=15)
        keys = call(w.driver, "get_key_map", {"uid": self.account.uid})
        check(len(keys.get("value", {})) == 1, "one key for the account: %r" % keys)
        self.key_ids = list(keys["value"])

    def foreign_signature(self):
        """The banner checked when the main frame appeared; the feed then offered 1.1.5 signed
        with a key the program does not trust."""
        w = self.window()

        def downloaded():
            calls = [c for c in self.calls("plugin:updater|download") if "outcome" in c]
            return calls or None

        calls = wait_for(downloaded, 30, "the download of the foreign-signed update")
        check("error" in calls[0]["outcome"], "the download fails: %r" % calls)
        check(any(path.endswith(".sh") for path in self.feed.requests),
              "the installer was fetched: %r" % self.feed.requests)
        time.sleep(1)
        check(UPDATE_OFFERED not in w.text(), "no update bar for a foreign signature")
        check(not list((self.root / "tmp").glob("velquist-update-*")), "no installer was written")
        check((self.data / "velquist" / ".velquist-installation").read_text() == "1.1.4\n",
              "1.1.4 stays installed")
        self.account.stop()

    def replayed_release(self):
        """The feed offers 1.1.4's own installer, signed by the release key, as 1.1.5."""
        self.feed.offer(self.installers["1.1.4"], "1.1.4", self.args.identity / "release.key",
                        offered_as="1.1.5")
        w = self.start()
        wait_for(lambda: any(path.endswith(".sh") for path in self.feed.requests), 30,
                 "the download of the replayed 1.1.4")
        time.sleep(1)
        check(UPDATE_OFFERED not in w.text(), "no update bar for 1.1.4 offered as 1.1.5")
        offered = call(w.driver, "plugin:updater|check").get("value") or {}
        check(offered.get("version") == "1.1.5", "the feed offers 1.1.5: %r" % offered)
        downloaded = call(w.driver, "plugin:updater|download", {"rid": offered["rid"]})
        check(downloaded.get("error") == "the update's signature is for 1.1.4, which is not newer "
              "than the running 1.1.4", "the download names the signed version: %r" % downloaded)
        check(not list((self.root / "tmp").glob("velquist-update-*")), "no installer was written")
        check((self.data / "velquist" / ".velquist-installation").read_text() == "1.1.4\n",
              "1.1.4 stays installed")
        self.account.stop()

    def update(self):
        self.feed.offer(self.installers["1.1.5"], "1.1.5", self.args.identity / "release.key")
        key_list = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "vqst" / "keylist.json"
        keys_before = key_list.read_bytes()
        old_inode = self.installed.stat().st_ino
        w = self.start()
        w.wait_text(UPDATE_OFFERED, seconds=30)
        check(RESTART in w.text(), "the bar offers the restart")
        windows_before = self.log_path.read_text().count(PAGE_READY)
        clicked = time.monotonic()
        with contextlib.suppress(Failure, OSError):
            w.click(button(RESTART))
        wait_for(lambda: self.log_path.read_text().count(PAGE_READY) > windows_before, 60,
                 "the new window")
        self.notes.append("from %s to the new window: %.2f s" % (RESTART,
                                                                    time.monotonic() - clicked))
        self.account.stop()
        check(self.installed.stat().st_ino != old_inode, "the program file was replaced")
        running = processes_of(self.installed)
        check(len(running) == 1, "the new program runs the new file: %r" % running)
        check((self.data / "velquist" / ".velquist-installation").read_text() == "1.1.5\n",
              "1.1.5 is installed")
        check(key_list.read_bytes() == keys_before, "the key list is as it was")
        check(not list((self.root / "tmp").glob("velquist-update-*")),
              "the installer removed its copy")
        end_processes(running)

    def after_update(self):
        self.feed.requests.clear()
        w = self.start()
        check(call(w.driver, "plugin:app|version") == {"value": "1.1.5"}, "the version is 1.1.5")
        w.find(SETTINGS_LINK, seconds=15)
        keys = call(w.driver, "get_key_map", {"uid": self.account.uid})
        check(list(keys.get("value", {})) == self.key_ids, "the account's key: %r" % keys)
        check(w.local_item("ownerName") is not None, "the page's stored data is kept")
        wait_for(lambda: any(path.endswith("latest.json") for path in self.feed.requests), 30,
                 "the check of the feed")
        time.sleep(1)
        check(UPDATE_OFFERED not in w.text(), "1.1.5 is offered nothing")
        self.account.stop()

    def steps(self):
        return [("CPack makes the installers of 1.1.4 and 1.1.5", self.make_installers),
                ("the installer installs 1.1.4 for the user", self.install),
                ("sign-up and a key in the installed program", self.sign_up_with_a_key),
                ("1.1.5 signed with another key shows no bar", self.foreign_signature),
                ("1.1.4's own installer offered as 1.1.5 shows no bar", self.replayed_release),
                ("the bar, %s, and the program comes back" % RESTART, self.update),
                ("the program that came back is 1.1.5 with the key", self.after_update)]


def run(args, root):
    if port_taken(args.feed_port):
        raise Failure("the feed's port %d is taken" % args.feed_port)
    with cloud_stand_in(root), x_server() as display:
        (root / "user").mkdir()
        (root / "tmp").mkdir(mode=0o700)
        env = fresh_environment(root / "user", display)
        env.update(TMPDIR=str(root / "tmp"), VQ_SHELL_TRACE="1")
        # Links that the program hands to the system go to a recorder, not to a real browser.
        install_recording_browser(env, root)
        journey = Journey(args, root, env)
        foreign = root / "foreign"
        foreign.mkdir()
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", str(foreign / "k.pub"), "-s",
                        str(foreign / "k.key")], check=True, capture_output=True)
        (root / "feed").mkdir()
        journey.feed = Feed(root / "feed", args.feed_port, args.identity)
        try:
            steps = journey.steps()
            # The foreign-signed 1.1.5 is on the feed before the main frame first appears.
            make, rest = steps[0], steps[1:]
            counts = run_steps([make], lambda: [], "update_journey")
            if not counts["FAIL"]:
                journey.feed.offer(journey.installers["1.1.5"], "1.1.5", foreign / "k.key")
                more = run_steps(rest, lambda: [("journey", journey.window())]
                                 if journey.window() else [], "update_journey")
                counts = {name: counts[name] + more[name] for name in counts}
        finally:
            journey.account.stop()
            journey.feed.close()
            with contextlib.suppress(Failure):
                end_processes(processes_of(journey.installed))
        for note in journey.notes:
            print("note: %s" % note)
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=pathlib.Path, required=True)
    parser.add_argument("--identity", type=pathlib.Path, required=True)
    parser.add_argument("--feed-port", type=int, required=True)
    args = parser.parse_args()
    if tools_missing(("Xvfb", "WebKitWebDriver", "node", "cpack", "minisign", "xdg-mime",
                      "xdg-desktop-menu", "xdg-icon-resource")):
        return SKIP

    def run_and_tell_cpu_time(root):
        counts = run(args, root)
        used = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
        print("CPU time of the test and the processes it waited for: %.1f s"
              % sum(u.ru_utime + u.ru_stime for u in used))
        return counts

    return run_in_folder("vq-e2e-update-", run_and_tell_cpu_time)


if __name__ == "__main__":
    sys.exit(main())
