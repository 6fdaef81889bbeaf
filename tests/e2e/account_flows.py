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
import json
import sys

from harness import (CLOUD_SETTINGS, DIALOG, ENTER, ESCAPE, KEY_CREATION, OWNER_NAME,
                     SIGN_UP_HEADING, SITE, UNVERIFIED_MARK, Account, button, check,
                     cloud_stand_in, dialog_field, fresh_environment, install_recording_browser,
                     main, out_of_band_codes, run_steps, sign_in_at_emulator, start_window,
                     wait_for, x_server)

NEW_PASSWORD = "second-pass-456"
WRONG_PASSWORD = "not-the-password"

VERIFY_FIRST = "確認メールが送られているので、メール内のリンクを開いて確認を済ませてください。"
WRONG_CURRENT_PASSWORD = "パスワードが間違っています。入力内容をご確認ください。"
WRONG_EMAIL_OR_PASSWORD = "メールアドレスかパスワードが間違っています。入力内容をご確認ください。"
PASSWORD_CHANGED = "パスワードの更新が完了しました。"
NEW_EMAIL_SENT = "新しいメールアドレスに送られた確認メールをご確認ください。"
LOGGED_OUT = "ログアウトが完了しました"
LOGIN_FAILED = "ログインに失敗しました"
WRONG_CREDENTIALS = "パスワードかメールアドレスが誤っています"
LOGGED_IN = "ログインに成功しました"
DELETED = "アカウントの削除が完了しました。"

SIGN_UP_ONLY = "すでにアカウントをお持ちの場合"
KEY_CREATED = "カギを作成しました。"


# --- the page -------------------------------------------------------------------------------------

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


class AccountFlows(Account):
    def __init__(self, program, env, opened_urls, cloud):
        super().__init__(program, env)
        self.cloud = cloud
        self.opened_urls = opened_urls
        self.splash = []
        self.notes = []

    def start(self, occasion):
        self.window, watching = start_window(self.program, self.env)
        self.splash.append((occasion, splash_timing(self.window, watching)))

    def dismiss_messages(self):
        if self.window:
            self.window.dismiss_messages()

    def open_window(self):
        self.start("first start")
        self.window.wait_text(SIGN_UP_HEADING)
        self.window.check_fits("the sign-up page")

    def continue_before_verification(self):
        w = self.window
        with w.expect_message("Warning", VERIFY_FIRST):
            w.click(button("続行"))
        check(UNVERIFIED_MARK in w.text(), "the page stays unverified")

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
        # A truth value, not the node: WebDriver fails with "stale element reference" when it
        # hands back a node that the closing dialog removes meanwhile.
        wait_for(lambda: not w.run("return document.querySelector('[role=dialog]') !== null"), 10,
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
