#!/usr/bin/env python3
"""The per-user installer, made by CPack from the build, in a private HOME without a display.

  installer_runs.py BUILD

1. A declined interactive install leaves nothing; an accepted one installs the program under the
   user's data folder and registers the menu entry, the velquist: link handler, the .vqst type
   and the icons. The desktop entry, in the sources and as installed, passes
   desktop-file-validate.
2. With no desktop environment, xdg-open hands a velquist: link and a .vqst file to the
   installed program.
3. Target folders, and folders above them, that another user owns or may write into (also when
   they appear while the installer asks), target, data and config folders reached through
   another user's link, and home, data and config folders that the XDG utilities would split or
   expand as patterns or that xdg-open could not start the program from, are refused before
   anything changes; a folder the menu entry must quote installs, and so does one reached
   through the user's own link, registered where the link leads. Relative XDG folders are
   ignored by the installer and by the installed program alike.
4. Each registration that fails is named, and the installer does not call the install done.
5. An update of a program the installer did not install changes and starts nothing.
6. An update waits while the installed program still runs, then replaces it, keeps the key list
   and the page's stored data, and starts the program again.
7. An install names the package of a font that covers Japanese when fc-list finds none.

Exits 77 (skipped) when cpack, the XDG utilities, desktop-file-validate or mimetype are missing.
"""
import os
import pathlib
import select
import shutil
import subprocess
import sys
import time
from typing import NamedTuple

from harness import (IDENTIFIER, REPOSITORY, check, fresh_environment, main, report,
                     run_steps, wait_for, xvfb)

NO_DISPLAY = "error while running the application: cannot open the display"
SOURCE_ENTRY = REPOSITORY / "packaging" / "velquist.desktop"
# What makes xdg-open pick a desktop environment's own opener instead of the XDG files.
DESKTOP_VARIABLES = ("XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                     "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                     "LXQT_SESSION_CONFIG", "DESKTOP", "BROWSER", "WAYLAND_DISPLAY")
# Stands in for the installed program: writes each argument it gets on a line of its own.
RECORDER = '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n'
FONT_NOTICE = "sudo apt install fonts-ipafont-gothic"
NOBODY = 65534


class Link(NamedTuple):
    """In a table of folders to make: a symbolic link to `to`, under the case's folder."""
    to: str


class InstallerRuns:
    def __init__(self, build, root):
        self.build = build
        self.root = root
        self.env = fresh_environment(root / "user", "")
        del self.env["DISPLAY"]
        self.data = pathlib.Path(self.env["XDG_DATA_HOME"])
        self.program = self.data / "velquist" / "bin" / "velquist"
        self.installer = None

    def run(self, *args, answer=None, background=False, env=None, cwd=None):
        command = ["sh", str(self.installer), *args]
        if background:
            return subprocess.Popen(command, env=self.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
        return subprocess.run(command, env=env or self.env, cwd=cwd, input=answer,
                              capture_output=True, text=True, timeout=120)

    def make(self):
        out = self.root / "installer"
        subprocess.run(["cpack", "--config", str(self.build / "CPackConfig.cmake"), "-B", str(out)],
                       check=True, capture_output=True, text=True)
        [self.installer] = out.glob("velquist-*-linux-x86_64.sh")
        report("", "installer of the sanitizer build: %d bytes" % self.installer.stat().st_size)

    def declined_then_accepted(self):
        declined = self.run(answer="n\n")
        check(declined.returncode == 1 and "Nothing was installed." in declined.stdout,
              "a declined install: %d %s" % (declined.returncode, declined.stdout))
        check(not (self.data / "velquist").exists(), "a declined install leaves nothing")

        done = self.run(answer="y\n")
        check(done.returncode == 0, "the install: %d %s %s"
              % (done.returncode, done.stdout, done.stderr))
        check(os.access(self.program, os.X_OK), "the program is installed")
        entry = self.data / "applications" / "velquist.desktop"
        check("Exec=%s %%U" % self.program in entry.read_text().splitlines(),
              "the menu entry starts the installed program: %s" % entry.read_text())
        for desktop_file in (SOURCE_ENTRY, entry):
            valid(desktop_file)
        for scheme in ("x-scheme-handler/velquist", "application/x-velquist"):
            query = subprocess.run(["xdg-mime", "query", "default", scheme], env=self.env,
                                   capture_output=True, text=True)
            check(query.stdout.strip() == "velquist.desktop",
                  "%s opens the program: %r" % (scheme, query.stdout))
        globs = (self.data / "mime" / "globs2").read_text()
        check("application/x-velquist:*.vqst" in globs, "the .vqst type is known")
        for size in (16, 24, 32, 48, 64, 256):
            icon = self.data / "icons" / "hicolor" / ("%dx%d" % (size, size)) / "apps" / "velquist.png"
            check(icon.is_file(), "the %d px icon" % size)

    def xdg_open(self):
        """The installed program is replaced by a recorder of its arguments: xdg-open's part
        ends once the program has been started with the link or the file."""
        received = self.root / "received"
        self.program.write_text(RECORDER % received)
        locked = self.root / "a folder" / "report 1.pdf.vqst"
        locked.parent.mkdir()
        locked.write_bytes(b"\x00\x01 not plain text")
        # A display name is all xdg-open asks for before it looks at the XDG files; no program
        # draws on it.
        env = {name: value for name, value in self.env.items() if name not in DESKTOP_VARIABLES}
        env["DISPLAY"] = ":65535"
        for target in ("velquist:/route/activateSendingKeyAddress?id=abc", str(locked)):
            received.unlink(missing_ok=True)
            opened = subprocess.run(["xdg-open", target], env=env, capture_output=True, text=True,
                                    timeout=60)
            check(opened.returncode == 0, "xdg-open %s: %d %s" % (target, opened.returncode,
                                                                  opened.stderr))
            got = received.read_text().splitlines() if received.exists() else None
            check(got == [target], "xdg-open %s started the program with %r" % (target, got))

    def refused_folders(self):
        """Each case installs with its own HOME and data folder, from inside its folder (the
        XDG utilities put the relative pieces of a split path there); a refusal names the folder
        and leaves the case's folder as it was."""
        nobody = NOBODY
        # A sibling folder that the data folder's name, read as a pattern, would match.
        matched = ("data1/applications", 0o755, None)
        # A sticky folder that every user may make entries in, and a folder of the user's own
        # that a link there leads to.
        shared = [("shared", 0o1777, None), ("real", 0o755, None)]
        # Where the same character stands in each folder; the other folders are clean.
        in_folder = [
            ("a home folder", "HOME", {"XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config"}),
            ("a data folder", "XDG_DATA_HOME", {}),
            ("a config folder", "XDG_CONFIG_HOME", {}),
        ]
        # Names that xdg-open could not start the program from; the case's name, its folder,
        # is spelt out, as the case's folder is the HOME of every other case.
        unstartable = [("quote", "'"), ("semicolon", ";"), ("tilde", "~"), ("percent sign", "%")]
        cases = [
            # name, variables (paths under the case's folder), folders made there as
            # (path, mode or Link, owner), what the refusal says ({case}: the case's folder)
            ("an empty target that others may write into", {"XDG_DATA_HOME": "data"},
             [("data/velquist", 0o777, None)], "others may write into {case}/data/velquist;"),
            ("an empty target that its group may write into", {"XDG_DATA_HOME": "data"},
             [("data/velquist", 0o775, None)], "others may write into {case}/data/velquist;"),
            ("an empty target of another user", {"XDG_DATA_HOME": "data"},
             [("data/velquist", 0o755, nobody)], "{case}/data/velquist belongs to another user"),
            ("a parent of another user, who may write into it", {"XDG_DATA_HOME": "shared/data"},
             [("shared", 0o755, nobody), ("shared/data", 0o755, None)],
             "{case}/shared belongs to another user"),
            ("a parent that its group may write into", {"XDG_DATA_HOME": "shared/data"},
             [("shared", 0o775, None), ("shared/data", 0o755, None)],
             "others may write into {case}/shared;"),
            ("a data folder with a space", {"XDG_DATA_HOME": "my data"},
             [("my data", 0o755, None)], "the XDG utilities would split"),
            ("a data folder with a tab", {"XDG_DATA_HOME": "my\tdata"},
             [("my\tdata", 0o755, None)], "the XDG utilities would split"),
            ("a home folder with a space", {"HOME": "my home"}, [("my home", 0o755, None)],
             "the XDG utilities would split"),
            ("a home folder with a line break, the data folder elsewhere",
             {"HOME": "my\nhome", "XDG_DATA_HOME": "data"},
             [("my\nhome", 0o755, None), ("data", 0o755, None)],
             "the XDG utilities would split"),
            ("a config folder with a line break", {"XDG_CONFIG_HOME": "my\nconfig"},
             [("my\nconfig", 0o755, None)], "the XDG utilities would split"),
            ("a data folder with a *", {"XDG_DATA_HOME": "data*"},
             [("data*", 0o755, None), matched], "as a pattern of file names"),
            ("a data folder with a ?", {"XDG_DATA_HOME": "data?"},
             [("data?", 0o755, None), matched], "as a pattern of file names"),
            ("a data folder with a [", {"XDG_DATA_HOME": "data[1]"},
             [("data[1]", 0o755, None), matched], "as a pattern of file names"),
            ("a data folder through a link of another user in a sticky folder",
             {"XDG_DATA_HOME": "shared/data"}, shared + [("shared/data", Link("real"), nobody)],
             "{case}/shared/data is another user's link"),
            ("a config folder through a link of another user in a sticky folder",
             {"XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "shared/config"},
             shared + [("data", 0o755, None), ("shared/config", Link("real"), nobody)],
             "{case}/shared/config is another user's link"),
            ("a target through a link of another user in a sticky folder",
             {"XDG_DATA_HOME": "shared"}, shared + [("shared/velquist", Link("real"), nobody)],
             "{case}/shared/velquist is another user's link"),
            ("a link of the user that leads through a link of another user",
             {"XDG_DATA_HOME": "mine"},
             shared + [("shared/data", Link("real"), nobody), ("mine", Link("shared/data"), None)],
             "{case}/shared/data is another user's link"),
        ] + [
            ("%s with a %s" % (where, character_name),
             dict(others, **{variable: "a%sb" % character}),
             [("a%sb" % character, 0o755, None)] + [(folder, 0o755, None)
                                                    for folder in others.values()],
             "set %s to a folder without ' ; ~ %%;" % variable)
            for character_name, character in unstartable
            for where, variable, others in in_folder
        ]
        for name, variables, folders, message in cases:
            if any(owner is not None for _, _, owner in folders) and os.geteuid() != 0:
                report("skip", "%s: only root can give a folder to another user" % name)
                continue
            case = self.root / "refused" / name.replace(" ", "-")
            case.mkdir(parents=True)
            for folder, mode, owner in folders:
                make(case, folder, mode, owner)
            env = dict(self.env, HOME=str(case))
            del env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"]
            env.update((variable, str(case / folder)) for variable, folder in variables.items())
            before = sorted(str(p) for p in case.rglob("*"))
            refused = self.run("--passive", env=env, cwd=case)
            check(refused.returncode == 1 and message.format(case=case) in refused.stdout,
                  "%s: %d %s" % (name, refused.returncode, refused.stdout))
            check("is installed" not in refused.stdout, "%s: not called installed" % name)
            after = sorted(str(p) for p in case.rglob("*"))
            check(after == before, "%s: nothing changed: %r"
                  % (name, sorted(set(after) - set(before))))

    def folders_made_during_the_prompt(self):
        """Another user makes a folder on the way to the target in a sticky shared folder while
        the installer asks; the answer comes once the folder is there."""
        if os.geteuid() != 0:
            report("skip", "only root can make a folder for another user")
            return
        cases = [
            # name, the variable set to a folder under the case's folder, that folder, what the
            # other user makes there (a folder that everybody may write into, or a link to a
            # folder of the user's own), what the refusal says
            ("the target", "XDG_DATA_HOME", "shared", "shared/velquist", 0o777,
             "belongs to another user"),
            ("the data folder", "XDG_DATA_HOME", "shared/data", "shared/data", 0o777,
             "belongs to another user"),
            ("a link as the data folder", "XDG_DATA_HOME", "shared/data", "shared/data",
             Link("real"), "is another user's link"),
            ("a link as the config folder", "XDG_CONFIG_HOME", "shared/config", "shared/config",
             Link("real"), "is another user's link"),
        ]
        for name, variable, folder, made, mode, message in cases:
            case = self.root / "prompt" / name.replace(" ", "-")
            (case / "shared").mkdir(parents=True)
            os.chmod(case / "shared", 0o1777)
            (case / "real").mkdir()
            env = dict(self.env, HOME=str(case))
            del env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"]
            env[variable] = str(case / folder)
            asking = subprocess.Popen(["sh", str(self.installer)], env=env, cwd=case,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
            try:
                shown = read_until(asking.stdout, b"Install? [Y/n] ")
                make(case, made, mode, NOBODY)
                output, _ = asking.communicate(b"y\n", timeout=120)
            finally:
                if asking.poll() is None:
                    asking.kill()
                    asking.wait()
            output = shown + output.decode()
            check(asking.returncode == 1 and
                  "%s %s" % (case / made, message) in output,
                  "%s: %d %s" % (name, asking.returncode, output))
            check("is installed" not in output, "%s: not called installed" % name)
            for reached in (case / made, case / "real"):
                check(not any(reached.iterdir()), "%s: nothing was put into %s: %r"
                      % (name, reached, sorted(p.name for p in reached.iterdir())))

    def links_of_the_user(self):
        """Links that the user owns are followed: the program goes where they lead and the XDG
        utilities register there."""
        case = self.root / "own-links"
        for folder, mode in (("shared", 0o1777), ("data", 0o755), ("config", 0o755)):
            (case / folder).mkdir(parents=True)
            os.chmod(case / folder, mode)
        (case / "shared" / "data").symlink_to(case / "data")
        (case / "shared" / "config").symlink_to(case / "config")
        env = dict(self.env, XDG_DATA_HOME=str(case / "shared" / "data"),
                   XDG_CONFIG_HOME=str(case / "shared" / "config"))
        done = self.run("--passive", env=env)
        program = case / "data" / "velquist" / "bin" / "velquist"
        check(done.returncode == 0 and "is installed: %s" % program in done.stdout,
              "the install: %d %s" % (done.returncode, done.stdout))
        entry = case / "data" / "applications" / "velquist.desktop"
        check(entry.is_file() and "Exec=%s %%U" % program in entry.read_text().splitlines(),
              "the menu entry where the link leads starts the program")
        mimeapps = case / "config" / "mimeapps.list"
        check(mimeapps.is_file() and "x-scheme-handler/velquist=velquist.desktop"
              in mimeapps.read_text(), "the link handler is registered where the link leads")

    def relative_base_folders(self):
        """Relative XDG folders are invalid and ignored: the installer installs and registers
        under HOME, the installed program keeps the page's data there, and nothing appears in the
        folder both were started from."""
        case = self.root / "relative"
        home = case / "home"
        started_in = case / "started-in"
        home.mkdir(parents=True)
        started_in.mkdir()
        env = dict(self.env, HOME=str(home), XDG_DATA_HOME="data", XDG_CONFIG_HOME="config",
                   XDG_CACHE_HOME="cache", XDG_STATE_HOME="state")
        done = self.run("--passive", env=env, cwd=started_in)
        data = home / ".local" / "share"
        program = data / "velquist" / "bin" / "velquist"
        check(done.returncode == 0 and "is installed: %s" % program in done.stdout,
              "the install: %d %s" % (done.returncode, done.stdout))
        entry = data / "applications" / "velquist.desktop"
        check(entry.is_file() and "Exec=%s %%U" % program in entry.read_text().splitlines(),
              "the menu entry under HOME starts the program")
        mimeapps = home / ".config" / "mimeapps.list"
        check(mimeapps.is_file() and "x-scheme-handler/velquist=velquist.desktop"
              in mimeapps.read_text(), "the link handler is registered under HOME")
        check(not any(started_in.iterdir()), "the installer left nothing where it started: %r"
              % sorted(str(p) for p in started_in.rglob("*")))

        if shutil.which("Xvfb") is None:
            report("skip", "the installed program's folders: Xvfb is not installed")
            return
        stored = data / IDENTIFIER / "webview"
        misplaced = started_in / "data" / IDENTIFIER / "webview"
        with xvfb() as display:
            running = subprocess.Popen([str(program)], env=dict(env, DISPLAY=display),
                                       cwd=started_in, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: stored.is_dir() or misplaced.is_dir()
                         or running.poll() is not None, 120, "the page's storage folder")
            finally:
                running.terminate()
                running.wait()
        check(stored.is_dir(), "the program keeps the page's data under HOME")
        check(not any(started_in.iterdir()), "the program left nothing where it started: %r"
              % sorted(str(p) for p in started_in.rglob("*")))

    def quoted_entry(self):
        """A reserved character in the program's path: the entry quotes it, and stays valid."""
        data = self.root / "quoted" / "data#1"
        data.mkdir(parents=True)
        env = dict(self.env, XDG_DATA_HOME=str(data))
        done = self.run("--passive", env=env)
        check(done.returncode == 0, "the install: %d %s" % (done.returncode, done.stdout))
        entry = data / "applications" / "velquist.desktop"
        program = data / "velquist" / "bin" / "velquist"
        check('Exec="%s" %%U' % program in entry.read_text().splitlines(),
              "the menu entry quotes the program: %s" % entry.read_text())
        valid(entry)

    def failed_registrations(self):
        """Each case puts failing stand-ins of some XDG utilities first on the PATH."""
        cases = [
            ("the menu entry fails", ["xdg-desktop-menu"], ["the menu entry"]),
            ("the MIME registrations fail", ["xdg-mime"],
             ["the .vqst file type", "the velquist: link handler",
              "Velquist as the program of .vqst files"]),
            ("the icons fail", ["xdg-icon-resource"],
             ["the %d px icon" % size for size in (16, 24, 32, 48, 64, 256)] + ["the icon cache"]),
        ]
        for name, tools, registrations in cases:
            case = self.root / "failing" / name.replace(" ", "-")
            tools_folder = case / "tools"
            tools_folder.mkdir(parents=True)
            for tool in tools:
                (tools_folder / tool).write_text("#!/bin/sh\nexit 1\n")
                (tools_folder / tool).chmod(0o755)
            data = case / "data"
            data.mkdir()
            env = dict(self.env, XDG_DATA_HOME=str(data),
                       PATH="%s:%s" % (tools_folder, self.env["PATH"]))
            done = self.run("--passive", env=env)
            check(done.returncode == 1, "%s: status %d %s" % (name, done.returncode, done.stdout))
            check("is installed" not in done.stdout, "%s: not called installed: %s"
                  % (name, done.stdout))
            for registration in registrations:
                check("failed: %s" % registration in done.stdout, "%s: %r is named: %s"
                      % (name, registration, done.stdout))

    def font_notice(self):
        """Each case installs into a data folder of its own with fc-list as the case leaves it;
        the notice changes nothing else."""
        cases = [
            # name, the environment the case gives fc-list, whether the notice is expected
            ("fonts that do not cover Japanese", western_fonts, True),
            ("no fonts", no_fonts, True),
            ("no fc-list", without_fc_list, True),
            ("a font that covers Japanese", japanese_font, False),
        ]
        for name, environment, expected in cases:
            case = self.root / "fonts" / name.replace(" ", "-")
            (case / "data").mkdir(parents=True)
            env = dict(self.env, XDG_DATA_HOME=str(case / "data"), **environment(case, self.env))
            done = self.run("--passive", env=env)
            check(done.returncode == 0 and "is installed" in done.stdout,
                  "%s: the install: %d %s %s" % (name, done.returncode, done.stdout, done.stderr))
            check((FONT_NOTICE in done.stdout) == expected, "%s: the notice is %s: %s"
                  % (name, "missing" if expected else "shown", done.stdout))
            check("fc-list" not in done.stderr, "%s: %s" % (name, done.stderr))

    def foreign_program(self):
        elsewhere = self.root / "elsewhere" / "bin" / "velquist"
        elsewhere.parent.mkdir(parents=True)
        elsewhere.write_text("#!/bin/sh\ntouch %s/started\n" % self.root)
        elsewhere.chmod(0o755)
        before = self.program.stat()
        refused = self.run("--passive", "--update", "--relaunch", str(elsewhere))
        check(refused.returncode == 1 and "was not installed by this installer" in refused.stdout,
              "an update of a foreign program: %d %s" % (refused.returncode, refused.stdout))
        check(elsewhere.read_text().startswith("#!/bin/sh"), "the foreign program is untouched")
        check(not (self.root / "started").exists(), "nothing was started")
        check(self.program.stat().st_ino == before.st_ino, "the installation is untouched")

    def update_after_the_program_ended(self):
        key_list = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "vqst" / "keylist.json"
        key_list.parent.mkdir(mode=0o700)
        key_list.write_text("{}")
        stored = self.data / IDENTIFIER / "webview" / "localstorage.sqlite3"
        stored.parent.mkdir(parents=True)
        stored.write_bytes(b"page data")
        # A stand-in for the installed program that is still ending: a process running its file.
        shutil.copyfile("/bin/sleep", self.program)
        still_running = subprocess.Popen([str(self.program), "30"])
        try:
            update = self.run("--passive", "--update", "--relaunch", str(self.program),
                              background=True)
            time.sleep(1.5)
            check(update.poll() is None, "the installer waits while the program runs")
            check(self.program.read_bytes()[:4] == b"\x7fELF" and
                  self.program.stat().st_size == os.stat("/bin/sleep").st_size,
                  "nothing is replaced while the program runs")
        finally:
            still_running.kill()
            still_running.wait()
        output, _ = update.communicate(timeout=60)
        check(update.returncode == 0, "the update: %d %s" % (update.returncode, output))
        check(self.program.stat().st_size != os.stat("/bin/sleep").st_size,
              "the program was replaced")
        check(NO_DISPLAY in output, "the new program was started: %s" % output)
        check(key_list.read_text() == "{}", "the key list is kept")
        check(stored.read_bytes() == b"page data", "the page's stored data is kept")
        leftovers = [p.name for p in (self.data / "velquist").iterdir()
                     if p.name not in ("bin", "share", ".velquist-installation")]
        check(not leftovers, "nothing is left of the unpacking: %r" % leftovers)

    def steps(self):
        return [("CPack makes the installer", self.make),
                ("a declined, then an accepted install", self.declined_then_accepted),
                ("xdg-open with no desktop environment", self.xdg_open),
                ("refused target and data folders", self.refused_folders),
                ("folders another user makes while the installer asks",
                 self.folders_made_during_the_prompt),
                ("links of the user's own are followed", self.links_of_the_user),
                ("relative XDG folders are ignored", self.relative_base_folders),
                ("a program path that the menu entry quotes", self.quoted_entry),
                ("failed registrations are named", self.failed_registrations),
                ("the notice of a font for Japanese", self.font_notice),
                ("an update of a program it did not install", self.foreign_program),
                ("an update waits for the program to end", self.update_after_the_program_ended)]


def read_until(stream, text, seconds=60):
    """What a process wrote until it wrote `text`, which need not end a line."""
    seen = b""
    deadline = time.monotonic() + seconds
    while text not in seen:
        ready, _, _ = select.select([stream], [], [], max(0, deadline - time.monotonic()))
        check(ready, "timed out waiting for %r: %r" % (text, seen))
        chunk = os.read(stream.fileno(), 4096)
        check(chunk, "the output ended before %r: %r" % (text, seen))
        seen += chunk
    return seen.decode()


def make(case, path, mode, owner):
    """Makes `path` under the case's folder: a folder with `mode`, or the link that `mode` names;
    either one given to `owner` unless that is None."""
    made = case / path
    if isinstance(mode, Link):
        made.symlink_to(case / mode.to)
        if owner is not None:
            os.lchown(made, owner, owner)
        return
    made.mkdir(parents=True)
    os.chmod(made, mode)
    if owner is not None:
        os.chown(made, owner, owner)


def font_configuration(case, folders):
    configuration = case / "fonts.conf"
    configuration.write_text(
        '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
        "<fontconfig>%s<cachedir>%s</cachedir></fontconfig>\n"
        % ("".join("<dir>%s</dir>" % folder for folder in folders), case / "font-cache"))
    return {"FONTCONFIG_FILE": str(configuration)}


def western_fonts(case, env):
    return font_configuration(case, ["/usr/share/fonts/truetype/dejavu"])


def no_fonts(case, env):
    return font_configuration(case, [])


def japanese_font(case, env):
    """An fc-list that answers a query for Japanese with a font."""
    tools = case / "tools"
    tools.mkdir()
    (tools / "fc-list").write_text(
        '#!/bin/sh\ncase " $* " in\n  *" :lang=ja "*) echo "/fonts/ipag.ttf: IPAGothic" ;;\nesac\n')
    (tools / "fc-list").chmod(0o755)
    return {"PATH": "%s:%s" % (tools, env["PATH"])}


def without_fc_list(case, env):
    """A PATH of links to every tool of the usual one but fc-list."""
    tools = case / "tools"
    tools.mkdir()
    for folder in env["PATH"].split(":"):
        if os.path.isdir(folder):
            for name in os.listdir(folder):
                if name != "fc-list" and not os.path.lexists(tools / name):
                    (tools / name).symlink_to(os.path.join(folder, name))
    return {"PATH": str(tools)}


def valid(desktop_file):
    checked = subprocess.run(["desktop-file-validate", str(desktop_file)], capture_output=True,
                             text=True)
    check(checked.returncode == 0, "desktop-file-validate %s: %s"
          % (desktop_file, checked.stdout + checked.stderr))


def run(build, root):
    (root / "user").mkdir()
    return run_steps(InstallerRuns(pathlib.Path(build), root).steps(), lambda: [], "installer_runs")


if __name__ == "__main__":
    sys.exit(main(__doc__, ("cpack", "xdg-mime", "xdg-desktop-menu", "xdg-icon-resource",
                            "xdg-open", "update-mime-database", "desktop-file-validate",
                            "mimetype"), "vq-installer-", run))
