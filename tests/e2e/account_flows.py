#!/usr/bin/env python3
"""End-to-end test of the account screens in the real window against the local cloud stand-in.

  account_flows.py PROGRAM

Starts the stand-in fresh on its default ports (the page is built for them), then the program
through WebKitWebDriver, and walks one account through its life: sign-up, the unverified account
page, verification through the emulator's link, the key-creation screen, restarts of the program
and of the stand-in that keep the sign-in, the password and e-mail dialogs, the outside pages,
logout, a refused and an accepted sign-in, and deletion. Along the way: the first screens fit the
800×600 window without scrolling (also with the fields' hints), the start-up screen's first frame
holds the logo and a whole spinner, dialogs open with their first field focused and Enter presses
their main button, and clicks beside the message cards reach the page. Prints how long the
start-up screen took to appear after each start.

Exits 77 (skipped) when Xvfb, WebKitWebDriver or the stand-in cannot start, or when the
stand-in's ports are taken.
"""
import base64
import contextlib
import json
import os
import pathlib
import socket
import subprocess
import sys
import urllib.error
import urllib.request
import uuid

sys.dont_write_bytecode = True  # the shared helpers below stay without a cache in the sources
from flow_runner import Skip, main, run_steps
from shell_smoke import Failure, WebDriver, check, fresh_environment, wait_for, xvfb

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
STAND_IN = REPOSITORY / "cloud" / "stand-in.sh"
CLOUD_SETTINGS = json.loads((REPOSITORY / "ui" / "cloud-settings" / "local.json").read_text())
# Auth emulator, callable functions, and the two ports the emulator reserves for itself.
STAND_IN_PORTS = (9099, 5001, 4400, 4500)
AUTH_URL = CLOUD_SETTINGS["emulators"]["authUrl"]
PROJECT = CLOUD_SETTINGS["projectId"]
SITE = CLOUD_SETTINGS["siteUrl"]

OWNER_NAME = "検証 花子"
PASSWORD = "first-pass-123"
NEW_PASSWORD = "second-pass-456"
WRONG_PASSWORD = "not-the-password"

SIGN_UP_DONE = "アカウント作成に成功しました。メールを確認してください。"
VERIFY_FIRST = "確認メールが送られているので、メール内のリンクを開いて確認を済ませてください。"
VERIFIED = "メールアドレスの確認が完了しました"
WRONG_CURRENT_PASSWORD = "パスワードが間違っています。入力内容をご確認ください。"
WRONG_EMAIL_OR_PASSWORD = "メールアドレスかパスワードが間違っています。入力内容をご確認ください。"
PASSWORD_CHANGED = "パスワードの更新が完了しました。"
NEW_EMAIL_SENT = "新しいメールアドレスに送られた確認メールをご確認ください。"
LOGGED_OUT = "ログアウトが完了しました"
LOGIN_FAILED = "ログインに失敗しました"
WRONG_CREDENTIALS = "パスワードかメールアドレスが誤っています"
LOGGED_IN = "ログインに成功しました"
DELETED = "アカウントの削除が完了しました。"

SIGN_UP_HEADING = "アカウント作成"
SIGN_UP_ONLY = "すでにアカウントをお持ちの場合"
UNVERIFIED_MARK = "（未認証）"
KEY_CREATION = "はじめてヴェルクイストをお使いの方はこちら"
KEY_CREATED = "カギを作成しました。"


# --- the cloud stand-in -------------------------------------------------------------------------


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

# Where clicks beside the message cards land: at the middle of each gap between two cards, and at
# the middle of each of the page's enabled buttons that no card covers. Null while a card still
# slides in.
CLICKS_BESIDE_CARDS = r"""
const stack = document.querySelector('[data-testid=message-stack]');
const entries = stack ? [...stack.children].filter((e) => e.tagName === 'DIV') : [];
if (entries.some((e) => getComputedStyle(e).transform !== 'none')) return null;
const cards = entries.map((e) => e.getBoundingClientRect());
const middle = stack ? (stack.getBoundingClientRect().left + stack.getBoundingClientRect().right) / 2 : 0;
const inside = (r, x, y) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
const gaps = cards.slice(1).map((card, i) => {
  const hit = document.elementFromPoint(middle, (cards[i].bottom + card.top) / 2);
  return !hit ? 'outside the window' : stack.contains(hit) ? 'taken' : 'passed';
});
const buttons = [...document.querySelectorAll('button:enabled')].filter((b) => !stack || !stack.contains(b)).flatMap((b) => {
  const r = b.getBoundingClientRect(), x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  if (!r.width || cards.some((card) => inside(card, x, y))) return [];
  return [`${b.textContent} ${b.contains(document.elementFromPoint(x, y)) ? 'reached' : 'blocked'}`];
});
return { cards: cards.length, gaps, buttons };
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


def splash_timing(window, watching):
    if not watching:
        return "not measured (the page had rendered before the watch was in place)"

    def painted():
        times = window.run("return window.__vqSplash")
        return times if "frame" in times else None

    times = wait_for(painted, 10, "the start-up screen")
    if not times["shown"]:
        return "replaced before its first frame (in the document at %.0f ms)" % times["inDocument"]
    # A spinner whose arc grows and shrinks is a dot of about 1 px at the start of each turn.
    check(times["logo"] and times["arc"] >= 50 and times["height"] <= 600,
          "the start-up screen's first frame is whole and fits: logo %s, arc %s px, height %s px"
          % (times["logo"], times["arc"], times["height"]))
    return "in the document at %.0f ms, its first frame at %.0f ms after navigation start, " \
        "with the logo, a %.0f px arc" % (times["inDocument"], times["frame"], times["arc"])


# --- the flows ------------------------------------------------------------------------------------


class AccountFlows:
    def __init__(self, program, env, opened_urls, cloud):
        self.program = program
        self.cloud = cloud
        self.env = env
        self.opened_urls = opened_urls
        self.email = "e2e-%s@example.com" % uuid.uuid4().hex[:12]
        self.password = PASSWORD
        self.uid = None
        self.window = None
        self.splash = []
        self.notes = []

    def start(self, occasion):
        self.window, watching = start_window(self.program, self.env)
        self.splash.append((occasion, splash_timing(self.window, watching)))

    def stop(self):
        if self.window:
            self.window.driver.close()
            self.window = None

    def dismiss_messages(self):
        if self.window:
            self.window.dismiss_messages()

    def open_window(self):
        self.start("first start")
        self.window.wait_text(SIGN_UP_HEADING)
        self.window.check_fits("the sign-up page")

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

    def continue_before_verification(self):
        w = self.window
        with w.expect_message("Warning", VERIFY_FIRST):
            w.click(button("続行"))
        check(UNVERIFIED_MARK in w.text(), "the page stays unverified")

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

    def key_and_restart(self):
        w = self.window
        w.click(button("カギの作成"))
        field = dialog_field("所有者名")
        w.find(field)
        typed = w.run("return document.evaluate(%s, document).iterateNext().value"
                      % json.dumps(field))
        check(typed == OWNER_NAME, "the dialog offers the name given at sign-up: %r" % typed)
        check(w.focused() == "所有者名", "the dialog opens in its field: %r" % w.focused())
        with w.expect_message("Success", KEY_CREATED):
            w.type(field, ENTER)
        self.window.find("//a[@aria-label='設定']", seconds=15)
        self.stop()
        self.start("start with a stored sign-in")
        self.window.find("//a[@aria-label='設定']", seconds=15)
        # The lock page's note names account creation too; the sign-up page's own line does not.
        check(KEY_CREATION not in self.window.text() and SIGN_UP_ONLY not in self.window.text(),
              "the restarted window opens signed in, on the main frame")

    def restart_stand_in(self):
        self.stop()
        self.cloud.restart()
        self.start("start after a restart of the stand-in")
        w = self.window
        w.click("//a[@aria-label='設定']")
        w.wait_text(self.email, seconds=15)
        check(SIGN_UP_ONLY not in w.text() and UNVERIFIED_MARK not in w.text(),
              "the account page shows the verified account")

    def change_password(self):
        w = self.window
        w.click("//a[@aria-label='設定']")
        w.click("//button[@aria-label='パスワードを変更']")
        w.find(DIALOG)
        with w.expect_message("Error", WRONG_CURRENT_PASSWORD):
            w.type(dialog_field("パスワード"), WRONG_PASSWORD)
            w.click(button("続ける", DIALOG))
        check("現在（変更前）のパスワードを入力してください。" in w.text(),
              "a refused password keeps the first step")
        w.type(dialog_field("パスワード"), self.password, replace=True)
        w.click(button("続ける", DIALOG))
        w.wait_text("パスワード変更")
        with w.expect_message("Success", PASSWORD_CHANGED):
            w.type(dialog_field("パスワード"), NEW_PASSWORD)
            w.click(button("変更", DIALOG))
        w.wait_gone("パスワード変更")
        check(sign_in_at_emulator(self.email, NEW_PASSWORD) == self.uid,
              "the emulator takes the new password")
        check(sign_in_at_emulator(self.email, self.password) is None,
              "the emulator refuses the old password")
        self.password = NEW_PASSWORD

    def change_email(self):
        w = self.window
        new_email = "moved-" + self.email
        w.click("//button[@aria-label='メールアドレスを変更']")
        with w.expect_message("Error", WRONG_EMAIL_OR_PASSWORD):
            w.type(dialog_field("パスワード"), WRONG_PASSWORD)
            w.click(button("続ける", DIALOG))
        w.type(dialog_field("パスワード"), self.password, replace=True)
        w.click(button("続ける", DIALOG))
        w.wait_text("メールアドレス更新")
        with w.expect_message("Success", NEW_EMAIL_SENT):
            w.type(dialog_field("メールアドレス"), new_email)
            w.click(button("変更", DIALOG))
        w.wait_gone("メールアドレス更新")
        sent = [code for code in out_of_band_codes(self.email, "VERIFY_AND_CHANGE_EMAIL")
                if code.get("newEmail") == new_email]
        check(len(sent) == 1, "a confirmation mail went to the new address")
        check(self.email in w.text(), "the old address stays until the link is opened")

    def outside_pages(self, buttons):
        """Clicks each button and checks that the shell was asked to open its URL, and that the
        default browser got it once the shell can open URLs."""
        w = self.window
        for text, url in buttons:
            w.run("window.__vqCalls.length = 0")
            w.click(button(text) + " | //div[@role='button'][normalize-space()='%s']" % text)

            def answered():
                calls = w.run("return window.__vqCalls.filter((c) => c.cmd === "
                              "'plugin:shell|open' && 'outcome' in c)")
                return calls or None

            calls = wait_for(answered, 10, "the shell's open for " + text)
            check([call["args"] for call in calls] == [{"path": url}],
                  "%s opens %s: %r" % (text, url, calls))
            outcome = calls[0]["outcome"]
            if "error" in outcome:
                note = "the shell's open answered %r" % outcome["error"]
                if note not in self.notes:
                    self.notes.append(note)
                continue
            wait_for(lambda: self.opened_urls.exists()
                     and url in self.opened_urls.read_text().splitlines(), 10,
                     "the browser to get " + url)

    def help_page(self):
        self.window.click("//a[@aria-label='ヘルプ']")
        self.window.wait_text("操作ヘルプ")
        self.outside_pages([("操作ヘルプ", SITE + "/help"),
                            ("お問い合わせ", CLOUD_SETTINGS["inquiryUrl"]),
                            ("利用規約", SITE + "/tos"),
                            ("プライバシーポリシー", SITE + "/privacy")])

    def log_out(self):
        w = self.window
        w.click("//a[@aria-label='設定']")
        with w.expect_message("Success", LOGGED_OUT):
            w.click(button("ログアウト"))
        w.wait_text(SIGN_UP_HEADING)
        w.dismiss_messages()
        self.outside_pages([("利用規約", SITE + "/tos"),
                            ("プライバシーポリシー", SITE + "/privacy"),
                            ("運営会社", CLOUD_SETTINGS["corporateSiteUrl"] + "/company/about")])

    def log_in(self):
        w = self.window
        w.click(button("ログイン"))
        w.find(DIALOG)
        check(w.focused() == "メールアドレス", "the dialog opens in its first field: %r" % w.focused())
        w.type(dialog_field("メールアドレス"), "not-yet")
        w.type(dialog_field("パスワード"), "short")
        w.wait_text("パスワードは8文字以上で入力してください")
        w.check_fits("the sign-in dialog with the fields' hints")
        w.type(dialog_field("メールアドレス"), self.email, replace=True)
        with w.expect_message("Error", LOGIN_FAILED, WRONG_CREDENTIALS):
            w.type(dialog_field("パスワード"), WRONG_PASSWORD, replace=True)
            w.click(button("ログイン", DIALOG))
        with w.expect_message("Error", LOGIN_FAILED, WRONG_CREDENTIALS):
            w.type(dialog_field("パスワード"), ENTER)
        check(SIGN_UP_HEADING in w.text(), "a refused sign-in stays on the sign-up page")
        # With two cards shown, clicks beside them reach the sign-up page.
        w.type(dialog_field("パスワード"), ESCAPE)
        wait_for(lambda: not w.run("return document.querySelector('[role=dialog]')"), 10,
                 "the dialog to close")
        clicks = wait_for(lambda: w.run(CLICKS_BESIDE_CARDS), 10, "the message cards to settle")
        check(clicks["cards"] >= 2 and set(clicks["gaps"]) == {"passed"}
              and all(b.endswith("reached") for b in clicks["buttons"]),
              "clicks beside the message cards reach the page: %r" % clicks)
        # A card may lie over the button itself; that one takes the click.
        w.dismiss_messages()
        w.click(button("ログイン"))
        with w.expect_message("Success", LOGGED_IN):
            w.type(dialog_field("パスワード"), self.password + ENTER, replace=True)
        w.find("//a[@aria-label='設定']", seconds=15)

    def delete_account(self):
        w = self.window
        w.click("//a[@aria-label='設定']")
        w.click(button("アカウント削除"))
        # The address typed is not used: re-authentication takes the signed-in account's own.
        w.type(dialog_field("メールアドレス"), "someone-else@example.com")
        with w.expect_message("Error", WRONG_EMAIL_OR_PASSWORD):
            w.type(dialog_field("パスワード"), WRONG_PASSWORD)
            w.click(button("OK", DIALOG))
        w.type(dialog_field("パスワード"), self.password, replace=True)
        w.click(button("OK", DIALOG))
        w.wait_text("アカウントを削除します。よろしいですか？")
        with w.expect_message("Success", DELETED):
            w.click(button("削除", DIALOG))
        w.wait_text(SIGN_UP_HEADING)
        check(sign_in_at_emulator(self.email, self.password) is None,
              "the emulator no longer knows the account")
        check(w.local_item("ownerName") == OWNER_NAME,
              "the page's local storage stays after deletion")

    def steps(self):
        return [("a fresh window shows the sign-up page", self.open_window),
                ("sign-up shows the unverified account page", self.sign_up),
                ("continuing before verification warns", self.continue_before_verification),
                ("the verification link, then continue", self.verify_and_continue),
                ("a key, then a restart that keeps the sign-in", self.key_and_restart),
                ("a restart of the stand-in keeps the sign-in", self.restart_stand_in),
                ("the password-change dialog", self.change_password),
                ("the e-mail-change dialog", self.change_email),
                ("the help page opens outside pages", self.help_page),
                ("logout, and the sign-up page's outside pages", self.log_out),
                ("a wrong password, then sign-in", self.log_in),
                ("the account-deletion dialog", self.delete_account)]


@contextlib.contextmanager
def x_server():
    with contextlib.ExitStack() as stack:
        try:
            display = stack.enter_context(xvfb())
        except (Failure, OSError) as error:
            raise Skip("Xvfb did not start: %s" % error)
        yield display


def run(program, root):
    """Walks one account through its life; prints how long the start-up screen took."""
    with cloud_stand_in(root) as cloud, x_server() as display:
        (root / "user").mkdir()
        env = fresh_environment(root / "user", display)
        flows = AccountFlows(program, env, install_recording_browser(env, root), cloud)
        try:
            counts = run_steps(flows.steps(),
                               lambda: [("account", flows.window)] if flows.window else [],
                               "account_flows", before_each=flows.dismiss_messages)
        finally:
            flows.stop()
        for occasion, figure in flows.splash:
            print("start-up screen, %s: %s" % (occasion, figure))
        for note in flows.notes:
            print("note: %s" % note)
    return counts


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb", "WebKitWebDriver", "node"), "vq-e2e-account-", run))
