#!/usr/bin/env python3
"""End-to-end check that the window survives answers that come long after the page asked.

  late_answers.py PROGRAM

WebKit reads the page's calls into a shared script context that it replaces after about ten
seconds without a call; an answer made in the context of its call, once that context has been
replaced, leaves freed memory behind that a later collection touches. One run of PROGRAM, with
JavaScriptCore told to collect all the time and to scribble over what it frees:
1. twelve seconds without a call, so the first context is gone before anything is answered;
2. four times a save dialog held open for 22 s without a call, then answered, then a few calls;
3. a program command (locking a large file) that stands still for 22 s half-way, then answers;
4. thirty seconds without a call; the program still runs and answers.

Exits 77 (skipped) when Xvfb, WebKitWebDriver or xdotool is missing.
"""
import os
import signal
import sys
import time

from harness import (Failure, WebDriver, bytes_read, call, check, fresh_environment, main,
                     outcome, press, program_pid, run_scenarios, start_call, wait_for, xdotool,
                     xvfb)

# Freed memory fails at once instead of now and then. With Malloc=1 the engine allocates through
# malloc, which in the sanitizer build is the sanitizer's; the engine's own reads are not checked,
# so the sanitizer must hand freed memory out again at once and overwrite it, as glibc does with
# MALLOC_PERTURB_ (its quarantine would otherwise keep the fault hidden).
HOSTILE_MEMORY = {"JSC_collectContinuously": "1", "JSC_scribbleFreeCells": "1", "Malloc": "1",
                  "MALLOC_PERTURB_": "165", "G_SLICE": "always-malloc",
                  "ASAN_OPTIONS": "detect_leaks=0:max_free_fill_size=65536:free_fill_byte=165:"
                                  "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}
LONGER_THAN_A_CONTEXT = 22  # seconds; WebKit drops its idle script context after about 10
LOCKED_BYTES = 256 << 20

def quick_calls(driver):
    for command in ("plugin:app|version", "plugin:os|platform", "plugin:app|name"):
        answer = call(driver, command)
        check("value" in answer, "%s between the late answers: %r" % (command, answer))


def late_dialog_answers(driver, env, root):
    for number in range(4):
        title = "vq-e2e late save %d" % number
        start_call(driver, "plugin:dialog|save",
                   {"options": {"defaultPath": str(root / "late.txt"), "title": title}})
        found = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "^%s$" % title)
        time.sleep(LONGER_THAN_A_CONTEXT)
        xdotool(env, "windowfocus", "--sync", found.split()[0])
        press(env, "Escape")
        answer = outcome(driver, 15)
        check(answer == {"value": None}, "the dialog held open %d: %r" % (number, answer))
        quick_calls(driver)


def late_command_answer(driver, root):
    made = driver.run_async("""
const done = arguments[arguments.length - 1];
window.__VQ_IPC__.invoke('init_key', { uid: 'late', ownerName: 'Late' })
  .then((keyId) => window.__VQ_IPC__.invoke('generate_key_address', { uid: 'late', keyId }))
  .then((address) => done(address.publicKey), (error) => done({ error }));
""")
    check(isinstance(made, str), "a key to lock for: %r" % made)
    plain, locked = root / "large.bin", root / "large.bin.vqst"
    with open(plain, "wb") as large:
        large.truncate(LOCKED_BYTES)
    pid = program_pid(driver)
    before = bytes_read(pid)
    start_call(driver, "encrypt_file", {"publicKeyString": made, "targetPath": str(plain),
                                        "encryptedFilePath": str(locked)})
    # The program stands still in the middle of the command for longer than a context lives;
    # once it goes on, WebKit's timer ends the context before the command has finished.
    wait_for(lambda: bytes_read(pid) - before > LOCKED_BYTES // 8, 60, "the lock to be under way")
    os.kill(pid, signal.SIGSTOP)
    try:
        check(not locked.exists(), "the lock was still running when the program was stopped")
        time.sleep(LONGER_THAN_A_CONTEXT)
    finally:
        os.kill(pid, signal.SIGCONT)
    answer = outcome(driver, 120)
    check(answer == {"value": None}, "the lock's late answer: %r" % answer)
    check(locked.stat().st_size > LOCKED_BYTES, "the locked file is there")
    quick_calls(driver)


def still_answers_after_idling(driver):
    time.sleep(30)
    quick_calls(driver)


def run(program, root):
    output_path = root / "program-output.txt"
    with xvfb() as display, open(output_path, "w") as output:
        env = dict(fresh_environment(root, display), **HOSTILE_MEMORY)
        driver = WebDriver(env, output=output)
        try:
            driver.start(program)
            wait_for(lambda: driver.run("return document.readyState") == "complete", 10,
                     "the page")
            time.sleep(12)
            counts = run_scenarios([
                ("late dialog answers", lambda: late_dialog_answers(driver, env, root)),
                ("late command answer", lambda: late_command_answer(driver, root)),
                ("answers after idling", lambda: still_answers_after_idling(driver)),
            ])
        except (Failure, OSError) as error:
            counts = {"ok": 0, "FAIL": 1, "skip": 0}
            print("FAIL %s" % error)
        finally:
            driver.close()
    if counts["FAIL"]:
        # The sanitizer's or the engine's last words, if the program died.
        lines = output_path.read_text(errors="replace").splitlines(True)
        report = [n for n, line in enumerate(lines) if "ERROR: AddressSanitizer" in line]
        print("".join(lines[report[0]:report[0] + 40] if report else lines[-60:]))
    return counts


if __name__ == "__main__":
    sys.exit(main(__doc__, ("Xvfb", "WebKitWebDriver", "xdotool"), "vq-e2e-late-", run))
