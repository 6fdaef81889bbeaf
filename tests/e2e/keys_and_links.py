#!/usr/bin/env python3
"""End-to-end test of key creation, share links, invitations and the recovery file in the real
window, with several accounts on separate profiles against the local cloud stand-in.

  keys_and_links.py PROGRAM

Each profile has its own HOME and XDG folders and its own instance of PROGRAM; links reach a
running instance through a real second start of PROGRAM in the same profile.
1. A signs up; after the emulator's verification link, the link
   velquist:/route/emailVerificationSuccess creates the key without a click, and the service's
   entry publishes the device's key.
2. B creates its key by hand in the key-creation dialog.
3. A copies its share link; B receives the share link's route link, adds it, and B's recipient
   list holds A's entry.
4. An invitation that A makes for B reaches B as a route link; B answers with its entry, and A's
   recipient list holds B's entry.
5. A saves the recovery file through the native save dialog: owner-only, the compact key map; a
   third account on a fresh profile restores it and holds the same keys.

Exits 77 (skipped) when Xvfb, WebKitWebDriver, xdotool or the stand-in cannot start.
"""
import json
import stat
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid

from harness import (CLOUD_SETTINGS, DIALOG, PROJECT, SIGN_UP_HEADING, SITE, UNVERIFIED_MARK,
                     Failure, button, call, check, cloud_stand_in, dialog_field, emulator,
                     fresh_environment, main, open_link, out_of_band_codes, press, run_steps,
                     start_window, wait_for, x_server, xdotool)

PASSWORD = "keys-and-links-123"
KEY_CREATED = "カギを作成しました。"
MAIN_FRAME = "//a[@aria-label='設定']"
FUNCTIONS = "http://%s:%d/%s/%s" % (CLOUD_SETTINGS["emulators"]["functionsHost"],
                                    CLOUD_SETTINGS["emulators"]["functionsPort"], PROJECT,
                                    CLOUD_SETTINGS["functionsRegion"])
VERIFIED_LINK = "velquist:/route/emailVerificationSuccess"
ESCAPE = "\ue00c"
KEY_FIELDS = ("id", "privateKey", "ownerName", "email", "keyName", "expiresAt")


# --- the service, seen from outside the window ------------------------------------------------


def id_token(email):
    status, answer = emulator(
        "POST", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key="
        + CLOUD_SETTINGS["apiKey"], {"email": email, "password": PASSWORD,
                                     "returnSecureToken": True})
    check(status == 200, "the emulator signs %s in: %r" % (email, answer))
    return answer["localId"], answer["idToken"]


def callable_function(name, email, data=None):
    """Calls a callable function as the account `email`, as a fresh sign-in would."""
    _, token = id_token(email)
    request = urllib.request.Request("%s/%s" % (FUNCTIONS, name), method="POST",
                                     data=json.dumps({"data": data}).encode(),
                                     headers={"Content-Type": "application/json",
                                              "Authorization": "Bearer " + token})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)["result"]
    except urllib.error.HTTPError as error:
        raise Failure("%s answered %d: %s" % (name, error.code, error.read().decode()))


def public_key_of(private_pem):
    return subprocess.run(["openssl", "pkey", "-pubout"], input=private_pem, text=True,
                          capture_output=True, check=True).stdout


# --- one account on one profile -----------------------------------------------------------------


class Profile:
    def __init__(self, name, program, root, display):
        self.name = name
        self.program = program
        folder = root / name
        folder.mkdir()
        self.env = fresh_environment(folder, display)
        self.email = "e2e-%s-%s@example.com" % (name.lower(), uuid.uuid4().hex[:10])
        self.owner_name = "%s 検証" % name
        self.uid = None
        self.window = None

    def open(self):
        self.window, _ = start_window(self.program, self.env)
        self.window.wait_text(SIGN_UP_HEADING, seconds=20)

    def close(self):
        if self.window:
            self.window.driver.close()
            self.window = None

    def second_start(self, link):
        later = subprocess.run([self.program, link], env=self.env, capture_output=True,
                               text=True, timeout=60)
        check(later.returncode == 0, "%s: a second start with %s exits %d: %s"
              % (self.name, link, later.returncode, later.stderr[-2000:]))

    def sign_up(self):
        w = self.window
        w.type("//input[@placeholder='名前']", self.owner_name)
        w.type("//input[@type='email']", self.email)
        w.type("//input[@placeholder='パスワード']", PASSWORD)
        w.click("//input[@aria-label='利用規約に同意する']")
        w.click(button(SIGN_UP_HEADING))
        w.wait_text(UNVERIFIED_MARK, seconds=20)
        self.uid = id_token(self.email)[0]

    def open_verification_link(self):
        codes = out_of_band_codes(self.email, "VERIFY_EMAIL")
        check(len(codes) == 1, "one verification mail went to %s: %r" % (self.email, codes))
        status = open_link(codes[0]["oobLink"])
        check(status in (200, 302, 303), "opening the verification link: %d" % status)

    def continue_to_key_creation(self):
        self.window.click(button("続行"))
        self.window.find(button("リカバリーファイルから復元"), seconds=20)

    def bridge(self, command, args=None):
        answer = call(self.window.driver, command, args)
        check("value" in answer, "%s: %s answered %r" % (self.name, command, answer))
        return answer["value"]

    def key_map(self):
        return self.bridge("get_key_map", {"uid": self.uid})

    def own_entries(self):
        return list(callable_function("listOriginalKeyAddresses", self.email).values())

    def recipients(self):
        return list(callable_function("listKeyAddresses", self.email).values())


def compact_key_map(key_map):
    """The recovery file's exact text for a key map: each key's fields in their fixed order."""
    return "{%s}" % ",".join(
        "%s:{%s}" % (json.dumps(key_id, ensure_ascii=False), ",".join(
            "%s:%s" % (json.dumps(field), json.dumps(key[field], ensure_ascii=False))
            for field in KEY_FIELDS))
        for key_id, key in key_map.items())


# --- the flows --------------------------------------------------------------------------------


class Flows:
    def __init__(self, program, root, display):
        self.program = program
        self.root = root
        self.display = display
        self.a = Profile("A", program, root, display)
        self.b = Profile("B", program, root, display)
        self.c = Profile("C", program, root, display)
        # xdotool types only Latin text reliably, so the proposed name is replaced.
        self.recovery_file = root / "saved" / "recovery.json"

    def profiles(self):
        return (self.a, self.b, self.c)

    def key_by_verification_link(self):
        a = self.a
        a.open()
        a.sign_up()
        a.open_verification_link()
        with a.window.expect_message("Success", KEY_CREATED, seconds=30):
            a.second_start(VERIFIED_LINK)
        a.window.find(MAIN_FRAME, seconds=30)
        key_map = a.key_map()
        check(len(key_map) == 1, "A's device holds one key: %r" % list(key_map))
        [(key_id, key)] = key_map.items()
        entries = a.own_entries()
        check(len(entries) == 1, "A has one published entry: %r" % entries)
        check(entries[0]["keyId"] == key_id, "the entry publishes the device's key id")
        check(entries[0]["publicKey"] == public_key_of(key["privateKey"]),
              "the entry's public key is the device key's")
        check(entries[0]["label"] == a.owner_name and entries[0]["ownerName"] == a.owner_name,
              "the entry is named after the owner: %r" % entries[0])

    def key_by_hand(self):
        b = self.b
        b.open()
        b.sign_up()
        b.open_verification_link()
        b.continue_to_key_creation()
        w = b.window
        w.click(button("カギの作成"))
        w.find(dialog_field("所有者名"))
        with w.expect_message("Success", KEY_CREATED, seconds=30):
            w.click(button("作成", DIALOG))
        w.find(MAIN_FRAME, seconds=30)
        [key_id] = b.key_map()
        check([entry["keyId"] for entry in b.own_entries()] == [key_id],
              "B's entry publishes B's key")

    def share_link(self):
        a, b = self.a, self.b
        w = a.window
        w.dismiss_messages()
        # The lock page read its lists when the main frame appeared, before the entry was
        # published.
        w.click("//button[@aria-label='再読み込み']")
        w.click(button("受取人を選択してください。"))
        w.click("//*[@role='listbox']//*[normalize-space()='%s']" % a.owner_name)
        w.click("//button[@aria-label='共有']")
        w.find(DIALOG + "//*[normalize-space()='受取人情報の共有']", seconds=15)
        with w.expect_message("Success", "クリップボードにコピーしました。"):
            w.click(button("コピー", DIALOG))
        w.type(button("コピー", DIALOG), ESCAPE)
        w.wait_gone("受取人情報の共有")
        copied = a.bridge("plugin:clipboard-manager|read_text")
        prefix = SITE + "/keyaddress?id="
        check(copied.startswith(prefix), "the clipboard holds the share link: %r" % copied)
        sending_id = urllib.parse.unquote(copied[len(prefix):])
        check(a.own_entries()[0]["latestSendingId"] == sending_id,
              "the link carries the entry's current sending id")

        b.window.dismiss_messages()
        b.second_start("velquist:/route/activateSendingKeyAddress?id="
                       + urllib.parse.quote(sending_id, safe=""))
        b.window.find(DIALOG + "//*[normalize-space()='受取人リストに追加しますか？']", seconds=15)
        b.window.find(DIALOG + "//*[normalize-space()=%s]" % json.dumps("ID: " + sending_id),
                      seconds=10)
        with b.window.expect_message("Success", "追加しました。受取人リストを確認してください。"):
            b.window.click(button("追加", DIALOG))
        [entry] = b.recipients()
        own = a.own_entries()[0]
        check((entry["ownerName"], entry["publicKey"]) == (own["ownerName"], own["publicKey"]),
              "B's recipient list holds A's entry: %r" % entry)

    def invitation(self):
        a, b = self.a, self.b
        url = callable_function("setupLink", a.email, {
            "issuerName": a.owner_name, "unlockerEmail": b.email, "unlockerName": "Bさん"})["url"]
        check(url.startswith("velquist:/route/activateLink?id="), "the invitation URL: %r" % url)
        b.window.dismiss_messages()
        b.second_start(url)
        w = b.window
        w.find(DIALOG + "//*[normalize-space()='招待を受け取りました']", seconds=15)
        radio = DIALOG + "//input[@type='radio' and @name='originalKad']"
        w.find(radio + "[@checked or @value]", seconds=15)
        checked = w.run("return [...document.querySelectorAll(\"input[name=originalKad]\")]"
                        ".map((r) => [r.value, r.checked])")
        own = b.own_entries()[0]
        check(checked == [[own["id"], True]], "B's one entry is chosen: %r" % checked)
        with w.expect_message("Success", "招待を受け取りました。", seconds=20):
            w.click(button("招待を受け取る", DIALOG))
        [entry] = a.recipients()
        check((entry["displayName"], entry["publicKey"]) == ("Bさん", own["publicKey"]),
              "A's recipient list holds B's entry: %r" % entry)

    def recovery_file_round_trip(self):
        a, c = self.a, self.c
        self.recovery_file.parent.mkdir()
        w = a.window
        w.dismiss_messages()
        w.click(MAIN_FRAME)
        # The save dialog's name field has the keyboard; a full path names the folder too.
        answer_file_dialog(a.env, lambda: w.click(button("リカバリーファイルを保存")), "ctrl+a",
                           self.recovery_file)
        wait_for(lambda: self.recovery_file.exists() and self.recovery_file.stat().st_size, 20,
                 "the recovery file")
        mode = stat.S_IMODE(self.recovery_file.stat().st_mode)
        check(mode == 0o600, "the recovery file's mode is %o" % mode)
        key_map = a.key_map()
        written = self.recovery_file.read_bytes()
        check(written == compact_key_map(key_map).encode(),
              "the recovery file holds the compact key map: %r" % written[:200])

        c.open()
        c.sign_up()
        c.open_verification_link()
        c.continue_to_key_creation()
        # Control+L opens the open dialog's location field.
        answer_file_dialog(c.env, lambda: c.window.click(button("リカバリーファイルから復元")),
                           "ctrl+l", self.recovery_file)
        c.window.find(MAIN_FRAME, seconds=30)
        check(list(c.key_map()) == list(key_map), "C holds A's key ids")

    def steps(self):
        return [("the verification link creates A's key", self.key_by_verification_link),
                ("B creates its key in the dialog", self.key_by_hand),
                ("A's share link reaches B", self.share_link),
                ("an invitation from A reaches B", self.invitation),
                ("A's recovery file restored by C", self.recovery_file_round_trip)]


def visible_windows(env):
    return set(xdotool(env, "search", "--onlyvisible", "--class", ".").split())


def answer_file_dialog(env, opening, keys, path):
    """Runs `opening`, waits for the file dialog that it shows, and answers it with `path`."""
    before = visible_windows(env)
    opening()
    shown = wait_for(lambda: visible_windows(env) - before, 20, "the file dialog")
    # Without a window manager nobody hands the new window the focus.
    xdotool(env, "windowfocus", "--sync", sorted(shown)[0])
    press(env, keys)
    xdotool(env, "type", "--delay", "5", str(path))
    # The name fields complete what is typed as it arrives; on a busy machine a Return that
    # comes at once can meet a half-finished completion.
    time.sleep(2)
    press(env, "Return")


def run(program, root):
    with cloud_stand_in(root), x_server() as display:
        flows = Flows(program, root, display)
        try:
            return run_steps(flows.steps(),
                             lambda: [(p.name, p.window) for p in flows.profiles() if p.window],
                             "keys_and_links")
        finally:
            for profile in flows.profiles():
                profile.close()


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb", "WebKitWebDriver", "node", "xdotool", "openssl"), "vq-e2e-keys-",
                  run))
