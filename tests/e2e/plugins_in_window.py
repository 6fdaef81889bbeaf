#!/usr/bin/env python3
"""End-to-end checks of the shell's plugins in the program's real window under Xvfb.

  plugins_in_window.py PROGRAM

In one run of PROGRAM, with the native GTK dialogs driven through xdotool:
1. a path answered in the save dialog may be written by "plugin:fs|write_text_file", and a
   neighbour of it in the same folder may not, nor a path that reads as the chosen one but
   leads elsewhere through a link or stops at a NUL character before the chosen name;
2. a file's text read by "plugin:fs|read_text_file" reaches the page whole, 16 MiB of NUL
   characters included (six times that as JSON), while a file larger than any answer the page
   may be sent is refused at once, and the window goes on answering;
3. the confirm dialog answers true for its Ok button and false for its Cancel button;
4. text written to the clipboard reads back the same;
5. the window has the focus after "plugin:window|set_focus".

Exits 77 (skipped) when Xvfb, WebKitWebDriver or xdotool is missing.
"""
import json
import sys

from harness import (WebDriver, call, check, fresh_environment, main, outcome, press,
                     run_scenarios, start_call, wait_for, xdotool, xvfb)

# kMaxAnswerBytes in shell/bridge_message.hpp: the longest answer the page is sent.
LARGEST_ANSWER = 128 << 20

def show_dialog(env, title):
    """Waits for the dialog to be shown and gives it the keyboard."""
    found = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "^%s$" % title)
    # Without a window manager nobody hands the new window the focus, and the keys go to
    # whichever window has it.
    xdotool(env, "windowfocus", "--sync", found.split()[0])


def choose_in_save_dialog(driver, env, title, suggested, chosen):
    """Answers the save dialog with `chosen`, which lets the page's file commands reach it."""
    start_call(driver, "plugin:dialog|save", {"options": {
        "defaultPath": str(suggested), "title": title,
        "filters": [{"name": "Text", "extensions": ["txt"]}]}})
    show_dialog(env, title)
    # The name field has the keyboard; a full path there names the folder as well.
    press(env, "ctrl+a")
    xdotool(env, "type", "--delay", "5", str(chosen))
    press(env, "Return")
    answer = outcome(driver)
    check(answer == {"value": str(chosen)}, "the save dialog's answer: %r" % answer)


def save_then_write(driver, env, folder, elsewhere):
    chosen = folder / "chosen.txt"
    neighbour = folder / "neighbour.txt"
    choose_in_save_dialog(driver, env, "vq-e2e save", folder / "suggested.txt", chosen)

    contents = "gespeichert ✓\nzweite Zeile"
    answer = call(driver, "plugin:fs|write_text_file", {"path": str(chosen), "contents": contents})
    check(answer == {"value": None}, "writing the chosen path: %r" % answer)
    check(chosen.read_text(encoding="utf-8") == contents, "the chosen file's contents")

    # Read whole, this names the chosen file; every system call stops at the NUL and would reach
    # the folder, to list it or to remove it with all it holds.
    with_nul = "%s\0/chosen.txt" % folder
    for command, args in (("plugin:fs|read_dir", {"path": with_nul}),
                          ("plugin:fs|remove", {"path": with_nul, "options": {"recursive": True}})):
        answer = call(driver, command, args)
        check(answer == {"error": "invalid argument path: text must not hold a NUL character",
                         "type": "string"}, "%s of a path with a NUL: %r" % (command, answer))
    check(chosen.read_text(encoding="utf-8") == contents, "the chosen folder and file are kept")

    answer = call(driver, "plugin:fs|write_text_file", {"path": str(neighbour), "contents": "x"})
    check(answer.get("type") == "string" and str(neighbour) in answer.get("error", ""),
          "writing a path the dialog did not answer: %r" % answer)
    check(not neighbour.exists(), "the refused write left no file")
    check(sorted(path.name for path in folder.iterdir()) == ["chosen.txt"],
          "the folder holds only the chosen file")

    # <folder>/out/../chosen.txt reads as the chosen path; the kernel takes it to
    # <elsewhere>/chosen.txt.
    (elsewhere / "deep").mkdir(parents=True)
    (folder / "out").symlink_to(elsewhere / "deep")
    through_link = "%s/out/../chosen.txt" % folder
    answer = call(driver, "plugin:fs|write_text_file", {"path": through_link, "contents": "x"})
    check(answer.get("type") == "string" and through_link in answer.get("error", ""),
          "writing through a link in the chosen folder: %r" % answer)
    check(not (elsewhere / "chosen.txt").exists(), "nothing was written beside the link's target")
    check(chosen.read_text(encoding="utf-8") == contents, "the chosen file is unchanged")


# Reads a file and keeps only what the check needs, rather than hand 16 MiB to WebDriver.
READ_TEXT_SUMMARY = """
window.__vqStarted = undefined;
window.__VQ_IPC__.invoke('plugin:fs|read_text_file', { path: %s }).then(
  (text) => { window.__vqStarted = { value: { length: text.length, onlyNul: /^\\0*$/.test(text) } }; },
  (error) => { window.__vqStarted = { error, type: typeof error }; });
"""


def large_answers(driver, env, folder):
    large = folder / "large.txt"
    choose_in_save_dialog(driver, env, "vq-e2e large", folder / "large.txt", large)
    with open(large, "wb") as sparse:
        sparse.truncate(16 << 20)
    driver.run(READ_TEXT_SUMMARY % json.dumps(str(large)))
    # The web engine's copies take a while in a slow virtual machine; this only bounds a hang.
    answer = outcome(driver, 120)
    check(answer == {"value": {"length": 16 << 20, "onlyNul": True}},
          "16 MiB of NUL characters read: %r" % answer)

    # Before anything of it is read: it used to take minutes and several gigabytes, then ended
    # the program once the answer's script passed WebKit's limit of 2^31 characters.
    with open(large, "wb") as sparse:
        sparse.truncate(LARGEST_ANSWER + 1)
    driver.run(READ_TEXT_SUMMARY % json.dumps(str(large)))
    answer = outcome(driver, 30)
    check(answer == {"error": "failed to read %s: the file is too large for the page (more than "
                              "128 MiB)" % large, "type": "string"},
          "a file too large for the page: %r" % answer)
    check(call(driver, "plugin:app|version").get("value"), "the window answers afterwards")


def confirm_answers(driver, env):
    # The Ok button has the keyboard when the dialog opens and Cancel sits before it.
    cases = [("Ok as the default response", ["Return"], True),
             ("the Cancel button", ["shift+Tab", "space"], False),
             ("closing the dialog", ["Escape"], False)]
    for number, (name, keys, expected) in enumerate(cases):
        title = "vq-e2e confirm %d" % number
        start_call(driver, "plugin:dialog|confirm", {
            "message": "Really?", "title": title, "kind": "warning", "okLabel": "Ok",
            "cancelLabel": "Cancel"})
        show_dialog(env, title)
        for key in keys:
            press(env, key)
        answer = outcome(driver)
        check(answer == {"value": expected}, "confirm answered by %s: %r" % (name, answer))


def clipboard_round_trip(driver):
    text = "クリップボード e2e\ttab\nline"
    answer = call(driver, "plugin:clipboard-manager|write_text", {"text": text})
    check(answer == {"value": None}, "writing the clipboard: %r" % answer)
    answer = call(driver, "plugin:clipboard-manager|read_text")
    check(answer == {"value": text}, "reading the clipboard: %r" % answer)


def focus_after_set_focus(driver):
    # Without a window manager there is no stacking to observe, only the keyboard focus: GTK
    # asks the X server for it directly and reports the window active once it arrives. The
    # dialogs before this took the focus and nobody handed it back when they closed.
    check(call(driver, "plugin:window|is_focused") == {"value": False},
          "the window is without the focus before set_focus")
    answer = call(driver, "plugin:window|set_focus")
    check(answer == {"value": None}, "set_focus: %r" % answer)
    wait_for(lambda: call(driver, "plugin:window|is_focused") == {"value": True}, 5,
             "the window to have the focus")


def run(program, root):
    folder = root / "chosen-folder"
    folder.mkdir()
    elsewhere = root / "elsewhere"
    with xvfb() as display:
        env = fresh_environment(root, display)
        driver = WebDriver(env)
        try:
            driver.start(program)
            wait_for(lambda: driver.run("return document.readyState") == "complete", 10,
                     "the page")
            return run_scenarios([
                # The focus check relies on the dialogs having taken the focus away.
                ("save dialog then write", lambda: save_then_write(driver, env, folder, elsewhere)),
                ("large answers", lambda: large_answers(driver, env, folder)),
                ("confirm", lambda: confirm_answers(driver, env)),
                ("clipboard", lambda: clipboard_round_trip(driver)),
                ("set_focus", lambda: focus_after_set_focus(driver)),
            ])
        finally:
            driver.close()


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb", "WebKitWebDriver", "xdotool"), "vq-e2e-", run))
