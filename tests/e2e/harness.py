"""What the end-to-end tests share: checks, the program's private surroundings under Xvfb,
WebDriver and the window it drives, the frame that runs a flow script's steps, the cloud stand-in
and its emulator, one account's sign-up, and the X tools that drive native dialogs.

A test imports what it needs from here; each test file holds only its own steps.
"""
import base64
import contextlib
import ctypes
import ctypes.util
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import uuid

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
IDENTIFIER = json.loads((REPOSITORY / "config" / "app.json").read_text(encoding="utf-8"))[
    "identifier"]


# --- checks, Xvfb, a private environment and WebDriver ----------------------------------------

SKIP = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


@contextlib.contextmanager
def xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    try:
        check(display, "Xvfb reported no display")
        yield ":" + display
    finally:
        server.terminate()
        server.wait()


def remove_tree(path):
    # The web engine's helper processes may still write their caches for a moment after the
    # program has gone.
    for _ in range(50):
        try:
            shutil.rmtree(path)
            return
        except FileNotFoundError:
            return
        except OSError:
            time.sleep(0.1)
    shutil.rmtree(path, ignore_errors=True)


def fresh_environment(root, display):
    """A private HOME and XDG folders, no session bus, and no leak report at exit (GTK and
    WebKit keep caches until the process ends)."""
    env = dict(os.environ)
    for name in ("home", "config", "data", "runtime", "cache"):
        (root / name).mkdir(mode=0o700)
    # A bus address that leads nowhere: without one, GIO would start a bus of its own that
    # outlives the test.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=%s" % (root / "no-session-bus")
    env.update(HOME=str(root / "home"), XDG_CONFIG_HOME=str(root / "config"),
               XDG_DATA_HOME=str(root / "data"), XDG_RUNTIME_DIR=str(root / "runtime"),
               XDG_CACHE_HOME=str(root / "cache"), DISPLAY=display, NO_AT_BRIDGE="1",
               ASAN_OPTIONS="detect_leaks=0")
    return env


class WebDriver:
    def __init__(self, env, output=subprocess.DEVNULL):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        # WebKitWebDriver starts the program with its own environment and output.
        self.process = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port],
                                        env=dict(env, VQ_AUTOMATION="1"),
                                        stdout=output, stderr=output)
        wait_for(self._ready, 10, "WebKitWebDriver")
        self.session = None

    def _ready(self):
        try:
            self.request("GET", "/status")
            return True
        except OSError:
            return False

    # How long one request may wait for its answer; the window answers none while its main loop or
    # the page is busy, as with a large answer.
    REQUEST_SECONDS = 30

    def request(self, method, path, body=None, seconds=REQUEST_SECONDS):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=seconds) as answer:
                return json.load(answer)["value"]
        except urllib.error.HTTPError as error:
            raise Failure("WebDriver %s %s: %s" % (method, path, error.read().decode()))

    def start(self, program):
        options = {"binary": program, "args": []}
        created = self.request("POST", "/session", {
            "capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}})
        self.session = created["sessionId"]

    def run_async(self, script):
        return self.request("POST", "/session/%s/execute/async" % self.session,
                            {"script": script, "args": []})

    def run(self, script, seconds=REQUEST_SECONDS):
        return self.request("POST", "/session/%s/execute/sync" % self.session,
                            {"script": script, "args": []}, seconds)

    def close(self):
        if self.session:
            with contextlib.suppress(Failure, OSError):
                self.request("DELETE", "/session/" + self.session)
        self.process.terminate()
        self.process.wait()


# Resolves with {value} or {error, type}: how the page sees a call's outcome.
CALL = """
const done = arguments[arguments.length - 1];
window.__VQ_IPC__.invoke(%s, %s).then(
  (value) => done({ value }),
  (error) => done({ error, type: typeof error }));
"""


def call(driver, command, args=None):
    return driver.run_async(CALL % (json.dumps(command), json.dumps(args or {})))


# Starts a call whose answer may take long (a person, a long command); the page keeps the outcome
# for polling, so no WebDriver request stays open meanwhile.
START = """
window.__vqStarted = undefined;
window.__VQ_IPC__.invoke(%s, %s).then(
  (value) => { window.__vqStarted = { value }; },
  (error) => { window.__vqStarted = { error, type: typeof error }; });
"""


def start_call(driver, command, args):
    driver.run(START % (json.dumps(command), json.dumps(args)))


def started_outcome(driver, seconds):
    """The outcome of the call that start_call started, or None while it is not answered."""
    return driver.run("return window.__vqStarted ?? null", seconds)


def outcome(driver, seconds=10):
    # A poll that comes while the answer reaches the page waits for it: within the same bound.
    poll_seconds = max(seconds, WebDriver.REQUEST_SECONDS)
    return wait_for(lambda: started_outcome(driver, poll_seconds), seconds,
                    "the started call's answer")


def program_pid(driver):
    """The program that WebKitWebDriver started: its one child."""
    for entry in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            # "pid (name) state ppid ...": the name may hold spaces and parentheses.
            fields = pathlib.Path("/proc/%s/stat" % entry).read_text().rsplit(")", 1)[1].split()
            if int(fields[1]) == driver.process.pid:
                return int(entry)
    raise Failure("the program's process is not there")


def bytes_read(pid):
    """What the process has read so far, from files and pipes alike."""
    for line in pathlib.Path("/proc/%d/io" % pid).read_text().splitlines():
        if line.startswith("rchar:"):
            return int(line.split()[1])
    raise Failure("no read count for process %d" % pid)


def start_program(program, env, *args):
    return subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=30)


# --- the flow scripts' frame ------------------------------------------------------------------
# A flow script gives `main` its usage text, the tools it needs, a prefix for its temporary folder
# and a `run(program, root)` that builds its flows and hands their steps to `run_steps`.


class Skip(Exception):
    """Something the flows need (Xvfb, the stand-in, a tool) is not there."""


def report(status, line):
    print("%-4s %s" % (status, line), flush=True)


def new_counts():
    return {"ok": 0, "FAIL": 0, "skip": 0}


def run_one(name, step, counts):
    """Runs one named step, reports its outcome and counts it. Returns whether it passed."""
    started = time.monotonic()
    try:
        step()
    except (Failure, subprocess.SubprocessError) as error:
        counts["FAIL"] += 1
        details = getattr(error, "stderr", None) or ""  # xdotool's complaint, say
        report("FAIL", ("%s: %s %s" % (name, error, details)).rstrip())
        return False
    counts["ok"] += 1
    report("ok", "%s (%.1fs)" % (name, time.monotonic() - started))
    return True


def run_steps(steps, windows, shot_prefix, before_each=None):
    """Runs the named steps in order, each on what the ones before left; after a failure the rest
    are skipped. At a failure, every window that `windows()` gives as (name, window) is saved as
    a screenshot. Returns the count of each outcome."""
    counts = new_counts()
    for name, step in steps:
        if counts["FAIL"]:
            counts["skip"] += 1
            report("skip", name)
            continue

        def whole_step(step=step):
            if before_each:
                before_each()
            step()

        if not run_one(name, whole_step, counts):
            for window_name, window in windows():
                with contextlib.suppress(Failure, OSError):
                    shot = pathlib.Path.cwd() / ("%s-%s.png" % (shot_prefix, window_name))
                    window.screenshot(shot)
                    report("", "%s's window at the failure: %s" % (window_name, shot))
    return counts


def run_scenarios(scenarios, counts=None):
    """Runs named scenarios that stand alone: each runs whatever came of the ones before. Returns
    the count of each outcome, added to `counts` if given."""
    counts = counts or new_counts()
    for name, scenario in scenarios:
        run_one(name, scenario, counts)
    return counts


def tools_missing(tools, missing_extra=()):
    """Says which of the tools (and the extra things found missing) are not there; True if any."""
    missing = [tool for tool in tools if shutil.which(tool) is None] + list(missing_extra)
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
    return bool(missing)


def run_in_folder(folder_prefix, run):
    """Runs `run(root)` in a fresh temporary folder, removed afterwards, and reports the counts it
    returns. Exits 77 (skipped) when it raises Skip, 1 when a step failed."""
    # A stop by ctest's timeout or Ctrl+C still stops the stand-in and the programs.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda number, _: sys.exit("stopped by signal %d" % number))
    root = pathlib.Path(tempfile.mkdtemp(prefix=folder_prefix))
    try:
        counts = run(root)
    except Skip as reason:
        print("skipped: %s" % reason)
        return SKIP
    finally:
        remove_tree(root)
    print("%d passed, %d failed, %d skipped" % (counts["ok"], counts["FAIL"], counts["skip"]))
    return 1 if counts["FAIL"] else 0


def main(usage, tools, folder_prefix, run, missing_extra=()):
    """The entry of a flow script: PROGRAM as its one argument. Exits 77 (skipped) when a tool is
    missing or `run` raises Skip, 1 when a step failed."""
    if len(sys.argv) != 2:
        print(usage, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    if tools_missing(tools, missing_extra):
        return SKIP
    return run_in_folder(folder_prefix, lambda root: run(program, root))


# --- the cloud stand-in -------------------------------------------------------------------------

STAND_IN = REPOSITORY / "cloud" / "stand-in.sh"
CLOUD_SETTINGS = json.loads((REPOSITORY / "ui" / "cloud-settings" / "local.json").read_text())
# Auth emulator, callable functions, and the two ports the emulator reserves for itself.
STAND_IN_PORTS = (9099, 5001, 4400, 4500)
AUTH_URL = CLOUD_SETTINGS["emulators"]["authUrl"]
PROJECT = CLOUD_SETTINGS["projectId"]
SITE = CLOUD_SETTINGS["siteUrl"]


def port_taken(port):
    with socket.socket() as probe:
        # Like the servers: connections of an earlier run that are still closing do not count.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return True
    return False


class CloudStandIn:
    """The stand-in on its fixed ports, keeping accounts in a state folder so that a restart
    finds them again."""

    def __init__(self, root):
        self.env = dict(os.environ, VQ_CLOUD_RUN_DIR=str(root / "cloud"),
                        VQ_CLOUD_START_TIMEOUT="30")
        self.state = root / "cloud-state"

    def start(self):
        """None when it runs, else why not."""
        # The first start installs the stand-in's packages.
        try:
            started = subprocess.run([str(STAND_IN), "start", "--state", str(self.state)],
                                     env=self.env, capture_output=True, text=True, timeout=240)
        except subprocess.TimeoutExpired:
            return "the cloud stand-in did not start within 240 s"
        if started.returncode != 0:
            return "the cloud stand-in did not start (status %d): %s" % (
                started.returncode, started.stderr.strip()[-2000:])
        return None

    def stop(self):
        subprocess.run([str(STAND_IN), "stop"], env=self.env, capture_output=True)

    def restart(self):
        self.stop()
        failed = self.start()
        if failed:
            raise Failure(failed)


@contextlib.contextmanager
def cloud_stand_in(root):
    taken = [port for port in STAND_IN_PORTS if port_taken(port)]
    if taken:
        raise Skip("the stand-in's ports %s are taken (a stand-in from ./run still running?)"
                   % ", ".join(map(str, taken)))
    cloud = CloudStandIn(root)
    try:
        failed = cloud.start()
        if failed:
            raise Skip(failed)
        yield cloud
    finally:
        cloud.stop()


def emulator(method, path, body=None):
    request = urllib.request.Request(AUTH_URL + path, method=method,
                                     data=None if body is None else json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, json.load(answer)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


def sign_in_at_emulator(email, password):
    """The account's uid when the emulator accepts the pair, else None."""
    status, answer = emulator(
        "POST", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key="
        + CLOUD_SETTINGS["apiKey"], {"email": email, "password": password,
                                     "returnSecureToken": True})
    return answer["localId"] if status == 200 else None


def out_of_band_codes(email, request_type):
    status, answer = emulator("GET", "/emulator/v1/projects/%s/oobCodes" % PROJECT)
    check(status == 200, "the emulator's mail box answers %d" % status)
    return [code for code in answer.get("oobCodes", [])
            if code.get("email") == email and code.get("requestType") == request_type]


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def open_link(url):
    """Opens a mailed link as a mail reader would, without going on to its continue page."""
    opener = urllib.request.build_opener(NoRedirect)
    try:
        with opener.open(url, timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


# --- the outside-page browser ---------------------------------------------------------------------


def install_recording_browser(env, root):
    """Makes a script the default handler of web and mail links; it writes each URL it gets to
    a file, so a click that reaches the system's default browser can be seen."""
    opened = root / "opened-urls"
    script = root / "browser.sh"
    script.write_text('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % opened)
    script.chmod(0o755)
    applications = pathlib.Path(env["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True)
    (applications / "vq-e2e-browser.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=recording browser\nNoDisplay=true\n"
        "Exec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
        "x-scheme-handler/mailto;\n" % script)
    (pathlib.Path(env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(
            "x-scheme-handler/%s=vq-e2e-browser.desktop\n" % scheme
            for scheme in ("http", "https", "mailto")))
    return opened


# --- the page -------------------------------------------------------------------------------------

# Records the time the start-up screen enters the document and the next frame after it, and what
# that frame holds: whether the logo is there, the length of the spinner's arc, whether the screen
# fits the window. Only useful while the page has rendered nothing yet.
WATCH_SPLASH = r"""
const root = document.getElementById('root');
if (!root || root.firstChild || window.__vqSplash) return false;
const times = (window.__vqSplash = {});
const look = () => {
  if (times.inDocument !== undefined) return;
  const heading = [...document.querySelectorAll('h1')].find((h) => h.textContent === '起動中');
  if (!heading) return;
  times.inDocument = performance.now();
  requestAnimationFrame(() => {
    times.frame = performance.now();
    times.shown = heading.isConnected;
    const logo = document.querySelector('img[alt=logo]');
    times.logo = Boolean(logo && logo.complete && logo.naturalWidth > 0);
    const circle = document.querySelector('.MuiCircularProgress-circle');
    times.arc = circle ? parseFloat(getComputedStyle(circle).strokeDasharray) : null;
    times.height = document.documentElement.scrollHeight;
  });
};
new MutationObserver(look).observe(document, { childList: true, subtree: true });
return true;
"""


# Keeps every bridge call of the page with its outcome. The bridge object itself is frozen; the
# message channel under it is not.
RECORD_BRIDGE = r"""
if (window.__vqCalls) return;
const calls = (window.__vqCalls = []);
const channel = window.webkit.messageHandlers.ipc;
const post = channel.postMessage;
channel.postMessage = function (message) {
  const call = { cmd: message.cmd, args: message.args };
  calls.push(call);
  const reply = post.call(this, message);
  reply.then((text) => {
    const answer = JSON.parse(text);
    call.outcome = answer.ok ? { ok: true } : { error: String(answer.error) };
  }, (reason) => { call.outcome = { error: String(reason) }; });
  return reply;
};
"""


# The result messages added since the last MARK_MESSAGES: severity, and title and subtitle lines.
MARK_MESSAGES = """
document.querySelectorAll('[data-testid=message-stack] .MuiAlert-root')
  .forEach((alert) => alert.setAttribute('data-e2e-seen', ''));
"""


NEW_MESSAGES = """
return [...document.querySelectorAll('[data-testid=message-stack] .MuiAlert-root')]
  .filter((alert) => !alert.hasAttribute('data-e2e-seen'))
  .map((alert) => ({
    severity: (alert.className.match(/MuiAlert-color(\\w+)/) || [])[1],
    lines: [...alert.querySelector('.MuiAlert-message').children].map((line) => line.textContent),
  }));
"""


# The elements that scroll, with their content and visible heights, and the window's inner size.
SCROLLED = r"""
const scrolls = (e) => e === document.scrollingElement || /auto|scroll/.test(getComputedStyle(e).overflowY);
return {
  size: [innerWidth, innerHeight],
  scrolled: [document.scrollingElement, ...document.querySelectorAll('body *')]
    .filter((e) => scrolls(e) && e.scrollHeight > e.clientHeight + 1)
    .map((e) => `${e.tagName.toLowerCase()}.${String(e.className).split(' ')[0]} ${e.scrollHeight}>${e.clientHeight}`),
};
"""


# The label of the focused field, or the focused element's tag when it has none.
FOCUSED = r"""
const e = document.activeElement;
return (e.labels && e.labels[0] && e.labels[0].textContent.replace(/[\s*]/g, '')) || e.tagName;
"""

CONTROL = "\ue009"
BACKSPACE = "\ue003"
ENTER = "\ue007"
ESCAPE = "\ue00c"


def button(text, scope=""):
    return "%s//button[normalize-space()='%s']" % (scope, text)


DIALOG = "//div[@role='dialog']"


def dialog_field(label):
    return "%s//label[normalize-space()='%s']/following-sibling::div//input" % (DIALOG, label)


class Window:
    """The program's window as WebDriver sees it."""

    def __init__(self, driver):
        self.driver = driver

    def run(self, script):
        return self.driver.run(script)

    def find(self, xpath, seconds=10):
        path = "/session/%s/element" % self.driver.session

        def found():
            with contextlib.suppress(Failure):
                element = self.driver.request("POST", path, {"using": "xpath", "value": xpath})
                return next(iter(element.values()))
            return None

        return wait_for(found, seconds, xpath)

    def element_request(self, element, action, body):
        return self.driver.request(
            "POST", "/session/%s/element/%s/%s" % (self.driver.session, element, action), body)

    def click(self, xpath):
        element = self.find(xpath)
        wait_for(lambda: self.driver.request(
            "GET", "/session/%s/element/%s/enabled" % (self.driver.session, element)), 10,
            "enabled " + xpath)
        self.element_request(element, "click", {})

    def type(self, xpath, text, replace=False):
        element = self.find(xpath)
        if replace:
            # Each call ends by releasing its modifier keys; inside one call Control would stay
            # down for the text too.
            self.element_request(element, "value", {"text": CONTROL + "a"})
            text = BACKSPACE + text
        self.element_request(element, "value", {"text": text})

    def text(self):
        return self.run("return document.body.innerText")

    def wait_text(self, text, seconds=10):
        wait_for(lambda: text in self.text(), seconds, "the text " + text)

    def wait_gone(self, text, seconds=10):
        wait_for(lambda: text not in self.text(), seconds, "the text %s to go" % text)

    @contextlib.contextmanager
    def expect_message(self, severity, title, subtitle=None, seconds=15):
        """Checks that the action in the block adds a result message with this severity and
        text; messages already shown do not count."""
        self.run(MARK_MESSAGES)
        yield
        wanted = {"severity": severity, "lines": [title] if subtitle is None else [title, subtitle]}

        def arrived():
            return wanted in self.run(NEW_MESSAGES)

        try:
            wait_for(arrived, seconds, "the message %r" % wanted)
        except Failure:
            raise Failure("expected the message %r, new ones: %r" % (wanted,
                                                                   self.run(NEW_MESSAGES)))

    def dismiss_messages(self):
        """Closes the shown result messages, as they would cover what lies under them."""
        close = "//div[@data-testid='message-stack']//button[@aria-label='Close']"
        path = "/session/%s/elements" % self.driver.session

        def closed():
            shown = self.driver.request("POST", path, {"using": "xpath", "value": close})
            if not shown:
                return True
            # One that still slides in cannot be clicked yet.
            with contextlib.suppress(Failure):
                self.element_request(next(iter(shown[0].values())), "click", {})
            return False

        wait_for(closed, 10, "the messages to close")

    def check_fits(self, screen):
        """The window's content area is 800×600 and nothing on `screen` scrolls."""
        fit = self.run(SCROLLED)
        check(fit["size"] == [800, 600], "the window's content area is 800×600: %r" % fit["size"])
        check(not fit["scrolled"], "%s fits the window: scrolled %r" % (screen, fit["scrolled"]))

    def focused(self):
        return self.run(FOCUSED)

    def local_item(self, key):
        """The page's own item: JSON text, or None when absent."""
        text = self.run("return localStorage.getItem(%s)" % json.dumps(key))
        return None if text is None else json.loads(text)

    def screenshot(self, path):
        data = self.driver.request("GET", "/session/%s/screenshot" % self.driver.session)
        path.write_bytes(base64.b64decode(data))


def start_window(program, env):
    """Starts the program and watches for its start-up screen; returns the window and whether
    the watch was in place before the page rendered."""
    try:
        driver = WebDriver(env)
    except Failure as error:
        raise Skip(error)
    try:
        driver.start(program)
        window = Window(driver)
        watching = window.run(WATCH_SPLASH)
        wait_for(lambda: window.run("return document.readyState") == "complete", 10, "the page")
        window.run(RECORD_BRIDGE)
        return window, watching
    except BaseException:
        driver.close()
        raise


@contextlib.contextmanager
def x_server():
    with contextlib.ExitStack() as stack:
        try:
            display = stack.enter_context(xvfb())
        except (Failure, OSError) as error:
            raise Skip("Xvfb did not start: %s" % error)
        yield display


# --- one account ----------------------------------------------------------------------------------

OWNER_NAME = "検証 花子"
PASSWORD = "first-pass-123"
SIGN_UP_DONE = "アカウント作成に成功しました。メールを確認してください。"
VERIFIED = "メールアドレスの確認が完了しました"
SIGN_UP_HEADING = "アカウント作成"
UNVERIFIED_MARK = "（未認証）"
KEY_CREATION = "はじめてヴェルクイストをお使いの方はこちら"


class Account:
    """One new account in the program's window: its sign-up and verification, which the account
    screens' test walks and the update journey needs before its main frame."""

    def __init__(self, program, env):
        self.program = program
        self.env = env
        self.email = "e2e-%s@example.com" % uuid.uuid4().hex[:12]
        self.password = PASSWORD
        self.uid = None
        self.window = None

    def stop(self):
        if self.window:
            self.window.driver.close()
            self.window = None

    def sign_up(self):
        w = self.window
        w.type("//input[@placeholder='名前']", OWNER_NAME)
        w.type("//input[@type='email']", "not-yet")
        w.type("//input[@placeholder='パスワード']", "short")
        w.wait_text("パスワードは8文字以上で入力してください")
        w.check_fits("the sign-up page with the fields' hints")
        w.type("//input[@type='email']", self.email, replace=True)
        w.type("//input[@placeholder='パスワード']", self.password, replace=True)
        sign_up = button(SIGN_UP_HEADING)
        check(w.run("return document.evaluate(%s, document).iterateNext().disabled"
                    % json.dumps(sign_up)), "account creation waits for the terms box")
        w.click("//input[@aria-label='利用規約に同意する']")
        with w.expect_message("Success", SIGN_UP_DONE):
            w.click(sign_up)
        w.wait_text(UNVERIFIED_MARK)
        w.check_fits("the unverified account page")
        check(self.email in w.text(), "the unverified page shows the address")
        check(w.local_item("ownerName") == OWNER_NAME,
              "the owner name is stored: %r" % w.local_item("ownerName"))
        self.uid = sign_in_at_emulator(self.email, self.password)
        check(self.uid, "the emulator knows the new account")

    def verify_and_continue(self):
        w = self.window
        codes = out_of_band_codes(self.email, "VERIFY_EMAIL")
        check(len(codes) == 1, "one verification mail went out: %r" % codes)
        status = open_link(codes[0]["oobLink"])
        check(status in (200, 302, 303), "opening the verification link: %d" % status)
        with w.expect_message("Success", VERIFIED):
            w.click(button("続行"))
        w.wait_text(KEY_CREATION)
        w.check_fits("the key-creation page")


# --- X tools for the native dialogs --------------------------------------------------------------


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          timeout=20, check=True).stdout


def press(env, *keys):
    # Through XTEST to the focused window rather than sent to the dialog by id: a key that
    # closes the dialog would leave its release addressed to a window that is gone.
    xdotool(env, "key", "--clearmodifiers", *keys)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(env, window):
    """Asks `window` to close as a window manager does when its close button is pressed: with
    WM_DELETE_WINDOW. (Destroying it from outside, as xdotool's windowclose does, makes GTK end
    the program on the X error.)"""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    check(display, "cannot open the display %s" % env["DISPLAY"])
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        check(x11.XSendEvent(display, int(window), False, 0, ctypes.byref(event)),
              "the close request could not be sent")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def gtk_python():
    """A Python that has the GTK 3 bindings: this one, else Debian's own."""
    probe = "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"
    for python in (sys.executable, "/usr/bin/python3"):
        if shutil.which(python) and subprocess.run([python, "-c", probe],
                                                   capture_output=True).returncode == 0:
            return python
    return None
