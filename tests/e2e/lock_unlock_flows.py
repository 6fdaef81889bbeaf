#!/usr/bin/env python3
"""End-to-end test of locking and unlocking in the real window, between two people.

  lock_unlock_flows.py PROGRAM

Starts the cloud stand-in fresh, then two instances of PROGRAM on two profiles (separate HOME
and XDG folders), one for account A and one for account B, each through WebKitWebDriver. B's
published entry is put into A's recipient list directly through the stand-in. Then:
1. A chooses B's entry, picks a file through the native open dialog and locks it; the save
   dialog proposes "<name>.vqst" in the same folder, and the lock history shows the file;
2. B's program receives the locked file as a file: URL through a real second start (a name with
   a space and non-ASCII letters), shows it on the unlock page, and unlocks it through the save
   dialog to the original bytes; then copies handed over the same way as a bare absolute path
   and as a path relative to the second start's folder; a name with "#" beside one with "%23"
   unlocks the first;
3. files dropped onto the window through the X drag-and-drop protocol (drag_source.py): on the
   unlock page a file that is not locked is refused and a locked one is chosen; on the lock page
   any file is chosen, in place of the one chosen before;
4. a lock history entry whose file has been moved away reports that its folder cannot be opened.

Exits 77 (skipped) when Xvfb, WebKitWebDriver, xdotool, Python's GTK bindings or the stand-in
are missing or cannot start.
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time
import urllib.request
import uuid

from harness import (AUTH_URL, CLOUD_SETTINGS, PROJECT, Failure, button, check, cloud_stand_in,
                     dialog_field, emulator, fresh_environment, gtk_python, main, run_steps,
                     start_window, wait_for, x_server, xdotool)

HERE = pathlib.Path(__file__).resolve().parent
FUNCTIONS = "http://%s:%d/%s/%s/" % (CLOUD_SETTINGS["emulators"]["functionsHost"],
                                     CLOUD_SETTINGS["emulators"]["functionsPort"], PROJECT,
                                     CLOUD_SETTINGS["functionsRegion"])
FUNCTIONS_ADMIN = FUNCTIONS.split("/%s/" % PROJECT)[0]
PASSWORD = "lock-unlock-123"

LOCK_PROMPT = "施錠するファイルを選択するか、ここにドラッグアンドドロップしてください。"
CHOOSE = "受取人を選択してください。"
LOCKED = "施錠に成功しました。"
UNLOCK_PROMPT = "解錠するファイルを選択するか、ここにドラッグアンドドロップしてください。"
NOT_LOCKED = "施錠済みファイル（VQST形式）を選択してください。"
UNLOCKED = "解錠に成功しました。"
# The window sits at the display's origin; this point lies on its page area.
DROP_POINT = "400,300"
FOLDER_GONE = "フォルダを開けません。移動・削除されていませんか？"


# --- the stand-in, directly ---------------------------------------------------------------------


def post_json(url, body, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    request = urllib.request.Request(url, data=json.dumps(body).encode(), headers=headers,
                                     method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.load(answer)


def verified_account(email):
    """Creates an account whose address counts as verified; returns its uid and an ID token."""
    key = CLOUD_SETTINGS["apiKey"]
    status, created = emulator("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key="
                               + key, {"email": email, "password": PASSWORD,
                                       "returnSecureToken": True})
    check(status == 200, "the emulator makes the account: %r" % created)
    request = urllib.request.Request(
        AUTH_URL + "/identitytoolkit.googleapis.com/v1/projects/%s/accounts:update" % PROJECT,
        data=json.dumps({"localId": created["localId"], "emailVerified": True}).encode(),
        headers={"Content-Type": "application/json", "Authorization": "Bearer owner"},
        method="POST")
    urllib.request.urlopen(request, timeout=10).close()
    status, signed_in = emulator(
        "POST", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=" + key,
        {"email": email, "password": PASSWORD, "returnSecureToken": True})
    check(status == 200, "the emulator signs the account in: %r" % signed_in)
    return created["localId"], signed_in["idToken"]


def callable_as(token, name, data):
    answer = post_json(FUNCTIONS + name, {"data": data}, token)
    check("result" in answer, "%s: %r" % (name, answer))
    return answer["result"]


# --- the window ---------------------------------------------------------------------------------


def visible_windows(env):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ".*"], env=env,
                           capture_output=True, text=True, timeout=20)
    return set(found.stdout.split())


def answer_file_dialog(env, before, path=None, open_dialog=False):
    """Waits for the file dialog that opened since `before` and answers it: with `path` typed
    into it, or with what it proposes."""
    new = wait_for(lambda: visible_windows(env) - before, 15, "the file dialog")
    # Without a window manager nobody hands the new window the focus.
    xdotool(env, "windowfocus", "--sync", sorted(new)[0])
    time.sleep(0.3)
    if path is not None:
        # Control+L gives the open dialog a location field; in the save dialog the name field
        # has the keyboard already. Both take a full path.
        xdotool(env, "key", "--clearmodifiers", "ctrl+l" if open_dialog else "ctrl+a")
        xdotool(env, "type", "--delay", "5", str(path))
        time.sleep(0.5)
    xdotool(env, "key", "--clearmodifiers", "Return")
    wait_for(lambda: not (visible_windows(env) - before), 15, "the file dialog to close")


def click_when_uncovered(window, xpath, seconds=10):
    """Clicks once the overlay of a dialog that just closed has faded away."""
    def clicked():
        try:
            window.click(xpath)
            return True
        except Failure as error:
            if "click intercepted" not in str(error):
                raise
            return False

    wait_for(clicked, seconds, "an uncovered " + xpath)


class Person:
    def __init__(self, name, root, display, program):
        self.name = name
        self.email = "e2e-%s-%s@example.com" % (name.lower(), uuid.uuid4().hex[:8])
        self.owner_name = "%sさん" % name
        self.env = fresh_environment(root, display)
        self.folder = root / "files"
        self.folder.mkdir()
        self.program = program
        self.window = None
        self.uid, self.token = verified_account(self.email)

    def start(self):
        self.window, _ = start_window(self.program, self.env)

    def stop(self):
        if self.window:
            self.window.driver.close()
            self.window = None

    def invoke(self, command, args):
        answer = self.window.driver.run_async("""
const done = arguments[arguments.length - 1];
window.__VQ_IPC__.invoke(%s, %s).then((value) => done({ value }), (error) => done({ error }));
""" % (json.dumps(command), json.dumps(args)))
        check("value" in answer, "%s: %r" % (command, answer))
        return answer["value"]

    def sign_in_with_key(self):
        """A key on this device, then the sign-in through the page's dialog."""
        key_id = self.invoke("init_key", {"uid": self.uid, "ownerName": self.owner_name,
                                          "email": self.email})
        w = self.window
        w.click(button("ログイン"))
        w.type(dialog_field("メールアドレス"), self.email)
        w.type(dialog_field("パスワード"), PASSWORD)
        with w.expect_message("Success", "ログインに成功しました"):
            w.click(button("ログイン", "//div[@role='dialog']"))
        w.find("//a[@aria-label='設定']", seconds=20)
        w.dismiss_messages()
        return key_id

    def calls(self, command):
        return self.window.run("return window.__vqCalls.filter((c) => c.cmd === %s)"
                               % json.dumps(command))


class Flows:
    def __init__(self, program, root, displays):
        self.program = program
        # A display each: both windows sit at the origin, and a drop must reach the right one.
        self.a = Person("A", root / "a", displays[0], program)
        self.b = Person("B", root / "b", displays[1], program)
        self.original = None
        self.locked = None
        self.b_public_key = None

    def stop(self):
        self.a.stop()
        self.b.stop()

    def set_up(self):
        for person in (self.a, self.b):
            person.start()
        self.a.sign_in_with_key()
        key_id = self.b.sign_in_with_key()
        address = self.b.invoke("generate_key_address", {"uid": self.b.uid, "keyId": key_id})
        self.b_public_key = address["publicKey"]
        published = callable_as(self.b.token, "setOriginalKeyAddress", {
            "keyId": address["keyId"], "ownerName": address["ownerName"],
            "email": address["email"], "publicKey": address["publicKey"],
            "label": address["ownerName"]})
        answer = post_json(FUNCTIONS_ADMIN + "/__admin/shared-key-addresses", {"data": {
            "uid": self.a.uid, "originalKeyAddressId": published["id"], "expiresAt": None}})
        check("result" in answer, "the stand-in puts B's entry into A's list: %r" % answer)

    def lock_for_b(self):
        a, w = self.a, self.a.window
        self.original = a.folder / "report 1.txt"
        self.original.write_bytes(os.urandom(100_000) + "終わり".encode())
        w.click("//a[@aria-label='施錠']")
        w.wait_text(LOCK_PROMPT)
        # The lists were read when the page was shown, before B's entry was put into A's.
        w.click("//button[@aria-label='再読み込み']")
        w.click(button(CHOOSE))
        w.click("//div[@role='listbox']//button[.//span[normalize-space()='%s']]" % self.b.owner_name)
        w.find("//div[contains(@class,'MuiChip-root')]//span[normalize-space()='%s']"
               % self.b.owner_name)

        before = visible_windows(a.env)
        w.click("//div[@role='button'][.//p[normalize-space()='%s']]" % LOCK_PROMPT)
        answer_file_dialog(a.env, before, self.original, open_dialog=True)
        w.wait_text(self.original.name)

        before = visible_windows(a.env)
        with w.expect_message("Success", LOCKED, seconds=30):
            click_when_uncovered(w, button("ファイルを施錠する"))
            answer_file_dialog(a.env, before)
        proposed = [call["args"]["options"] for call in a.calls("plugin:dialog|save")]
        self.locked = pathlib.Path(str(self.original) + ".vqst")
        check(proposed == [{"defaultPath": str(self.locked),
                            "filters": [{"name": "施錠済ファイル", "extensions": ["vqst"]}]}],
              "the save dialog proposes the name with .vqst in the same folder: %r" % proposed)
        check(self.locked.exists(), "the locked file is where the dialog was answered")
        history = w.run("return [...document.querySelectorAll('aside li')].map((li) => li.innerText.trim())")
        check(history == ["%s\n%s" % (self.b.owner_name, self.locked.name)],
              "the lock history shows the file: %r" % history)

    def hand_to_b(self, argument, cwd=None):
        """A later start as a file manager, xdg-open or a shell makes it: the instance that
        WebDriver runs takes the argument."""
        later_env = {name: value for name, value in self.b.env.items() if name != "VQ_AUTOMATION"}
        later = subprocess.run([self.program, argument], env=later_env, cwd=cwd,
                               capture_output=True, text=True, timeout=60)
        check(later.returncode == 0, "the second start with %s exits 0, not %d: %s"
              % (argument, later.returncode, later.stderr[-2000:]))

    def unlock_shown_as_b(self, received):
        """Checks that the unlock page shows `received` and unlocks it through the save dialog."""
        b, w = self.b, self.b.window
        w.wait_text("相手から施錠済みファイルを受け取ったら", seconds=15)
        # The drop zone shows the base name with its escapes as the URL carried them.
        w.wait_text(received.as_uri().rsplit("/", 1)[1], seconds=15)

        saves_before = len(b.calls("plugin:dialog|save"))
        before = visible_windows(b.env)
        with w.expect_message("Success", UNLOCKED, seconds=30):
            click_when_uncovered(w, button("ファイルを解錠する"))
            answer_file_dialog(b.env, before)
        unlocked = received.with_suffix("")
        proposed = [call["args"]["options"] for call in b.calls("plugin:dialog|save")]
        check(proposed[saves_before:] == [{"defaultPath": str(unlocked)}],
              "the save dialog proposes the decoded name without .vqst: %r" % proposed)
        check(unlocked.read_bytes() == self.original.read_bytes(),
              "the unlocked bytes equal the original")
        w.wait_text(UNLOCK_PROMPT)
        w.dismiss_messages()

    def unlock_as_b(self):
        received = self.b.folder / "受取 ファイル ü.txt.vqst"
        shutil.copyfile(self.locked, received)
        self.hand_to_b(received.as_uri())
        self.unlock_shown_as_b(received)

    def paths_as_b(self):
        """xdg-open with no desktop environment passes a local file as its path, even for the
        desktop entry's %U, and a shell passes it relative to its folder."""
        w = self.b.window
        absolute = self.b.folder / "届いた 書類 1.txt.vqst"
        relative = self.b.folder / "相対 書類 2.txt.vqst"
        for received, argument, cwd in ((absolute, str(absolute), "/"),
                                        (relative, relative.name, self.b.folder)):
            shutil.copyfile(self.locked, received)
            # From another page, so that only the hand-over can show the unlock page.
            w.click("//a[@aria-label='施錠']")
            w.wait_text(LOCK_PROMPT)
            self.hand_to_b(argument, cwd)
            self.unlock_shown_as_b(received)

    def escaped_name_as_b(self):
        """A name with "#" reaches the window as a URL that holds "%23": the file with that name
        is unlocked, not a file whose name holds "%23" as it is."""
        b, w = self.b, self.b.window
        received = b.folder / "a#b.txt.vqst"
        shutil.copyfile(self.locked, received)
        decoy = b.folder / "a%23b.txt"
        decoy.write_bytes(b"another file")
        b.invoke("encrypt_file", {"publicKeyString": self.b_public_key, "targetPath": str(decoy),
                                  "encryptedFilePath": str(decoy) + ".vqst"})
        decoy.unlink()
        w.click("//a[@aria-label='施錠']")
        w.wait_text(LOCK_PROMPT)
        self.hand_to_b(str(received), "/")
        self.unlock_shown_as_b(received)
        targets = [call["args"]["targetPath"] for call in b.calls("decrypt_file")]
        check(targets[-1] == str(received), "decrypt_file opens %s: %r" % (received, targets[-1:]))
        check(not decoy.exists(), "the file whose name holds %23 stays locked")

    def drop(self, person, path):
        dropped = subprocess.run([gtk_python(), str(HERE / "drag_source.py"), "--to", DROP_POINT,
                                  str(path)], env=person.env, capture_output=True, text=True,
                                 timeout=60)
        check(dropped.returncode == 0, "the drop of %s: %s" % (path.name, dropped.stderr[-2000:]))

    def drops(self):
        b, w = self.b, self.b.window
        w.click("//a[@aria-label='解錠']")
        w.wait_text(UNLOCK_PROMPT)
        plain = b.folder / "メモ 1.txt"
        plain.write_text("not locked")
        with w.expect_message("Error", NOT_LOCKED):
            self.drop(b, plain)
        check(UNLOCK_PROMPT in w.text(), "nothing is chosen after a refused drop")
        locked = b.folder / "受取 ファイル ü.txt.vqst"
        shutil.copyfile(self.locked, locked)
        self.drop(b, locked)
        w.wait_text(locked.name)

        a = self.a.window
        a.dismiss_messages()
        check(LOCK_PROMPT not in a.text(), "A's lock page holds the file it locked")
        self.drop(self.a, plain)
        a.wait_text(plain.name)

    def moved_history_entry(self):
        w = self.a.window
        moved = self.a.folder / "moved"
        moved.mkdir()
        self.locked.rename(moved / self.locked.name)
        w.dismiss_messages()
        with w.expect_message("Error", FOLDER_GONE):
            w.click("//aside//li//div[@role='button'][.//span[normalize-space()='%s']]"
                    % self.locked.name)

    def steps(self):
        return [("two accounts, B's entry in A's list", self.set_up),
                ("A locks a picked file for B", self.lock_for_b),
                ("B unlocks it, opened as a file: URL", self.unlock_as_b),
                ("B unlocks copies opened as an absolute and a relative path", self.paths_as_b),
                ("B unlocks a name with # beside a name with %23", self.escaped_name_as_b),
                ("files dropped onto both pages", self.drops),
                ("a history entry of a moved file", self.moved_history_entry)]


def run(program, root):
    for name in ("a", "b"):
        (root / name).mkdir()
    with cloud_stand_in(root), x_server() as display_a, x_server() as display_b:
        flows = Flows(program, root, (display_a, display_b))
        try:
            return run_steps(flows.steps(),
                             lambda: [(p.name, p.window) for p in (flows.a, flows.b) if p.window],
                             "lock_unlock")
        finally:
            flows.stop()


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb", "WebKitWebDriver", "xdotool", "node"), "vq-e2e-lock-", run,
                  missing_extra=() if gtk_python() else ("python3-gi with GTK 3",)))
