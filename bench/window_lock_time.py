#!/usr/bin/env python3
"""Times a lock of a large file from the real window, from the click to the success message.

  bench/window_lock_time.py PROGRAM [SIZE_MIB] [RUNS]

Starts the cloud stand-in and PROGRAM under Xvfb as the end-to-end tests do (account A with B's
entry in its list, see tests/e2e/lock_unlock_flows.py), chooses a file of SIZE_MIB (default 512)
random bytes on disk and locks it RUNS times (default 3), answering the save dialog through
xdotool. Prints per run: the time from the click on "ファイルを施錠する" to "施錠に成功しました。",
and the part of it after the save dialog's answer reached the page, both from the page's clock.
Compare with tests/tools/vq_invoke locking the same file (bench/file_lock_compare.sh).
Needs the stand-in's ports free: run it under `flock /tmp/vq-stand-in.lock`.
"""
import json
import os
import pathlib
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import button, cloud_stand_in, remove_tree, wait_for, x_server  # noqa: E402
from lock_unlock_flows import (LOCK_PROMPT, CHOOSE, Flows, answer_file_dialog,  # noqa: E402
                               visible_windows)

# Marks the click, the save dialog's answer and the success message on the page's clock.
WATCH = r"""
const times = (window.__vqLockTimes = { click: performance.now() });
const channel = window.webkit.messageHandlers.ipc;
const post = channel.postMessage;
channel.postMessage = function (message) {
  const reply = post.call(this, message);
  if (message.cmd === 'plugin:dialog|save') reply.then(() => { times.saved = performance.now(); });
  return reply;
};
new MutationObserver((_, observer) => {
  if (!document.body.innerText.includes('施錠に成功しました。')) return;
  times.done = performance.now();
  observer.disconnect();
}).observe(document.body, { childList: true, subtree: true, characterData: true });
[...document.querySelectorAll('button')].find((b) => b.textContent === 'ファイルを施錠する').click();
"""


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    size_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 512
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = pathlib.Path(tempfile.mkdtemp(prefix="vq-window-lock-", dir=os.environ.get("WORK")))
    try:
        for name in ("a", "b"):
            (root / name).mkdir()
        with cloud_stand_in(root), x_server() as display_a, x_server() as display_b:
            flows = Flows(program, root, (display_a, display_b))
            try:
                flows.set_up()
                a, w = flows.a, flows.a.window
                big = a.folder / "big.bin"
                with open(big, "wb") as out:
                    for _ in range(size_mib):
                        out.write(os.urandom(1 << 20))
                w.click("//a[@aria-label='施錠']")
                w.wait_text(LOCK_PROMPT)
                w.click("//button[@aria-label='再読み込み']")
                w.click(button(CHOOSE))
                w.click("//div[@role='listbox']//button[.//span[normalize-space()='%s']]"
                        % flows.b.owner_name)
                before = visible_windows(a.env)
                w.click("//div[@role='button'][.//p[normalize-space()='%s']]" % LOCK_PROMPT)
                answer_file_dialog(a.env, before, big, open_dialog=True)
                w.wait_text(big.name)
                for run in range(runs):
                    locked = pathlib.Path(str(big) + ".vqst")
                    if locked.exists():
                        locked.unlink()
                    w.dismiss_messages()
                    before = visible_windows(a.env)
                    w.run(WATCH)
                    answer_file_dialog(a.env, before)
                    times = wait_for(lambda: (t := w.run("return window.__vqLockTimes"))
                                     and "done" in t and t, 600, "the success message")
                    print("run %d: click to success %.0f ms, dialog answer to success %.0f ms"
                          % (run + 1, times["done"] - times["click"], times["done"] - times["saved"]),
                          flush=True)
                print(json.dumps({"size_mib": size_mib, "locked_bytes": locked.stat().st_size}))
            finally:
                flows.stop()
    finally:
        remove_tree(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
