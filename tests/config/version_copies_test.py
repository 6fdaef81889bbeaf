#!/usr/bin/env python3
"""Configuring stops when the page's package or the newest AppStream release names a version other
than config/app.json's, and says which file to mend.

Usage: version_copies_test.py <cmake> <source tree>
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

APP = "config/app.json"
PAGE = "ui/package.json"
METAINFO = "packaging/com.velquist.velquist.metainfo.xml"


def set_json_version(text, version):
    data = json.loads(text)
    if version is None:
        del data["version"]
    else:
        data["version"] = version
    return json.dumps(data, ensure_ascii=False, indent=2)


def set_newest_release(text, version):
    return re.sub(r'<release version="[^"]*"', '<release version="%s"' % version, text, count=1)


def add_newer_release(text, version):
    return text.replace("<releases>", '<releases>\n    <release version="%s" date="2030-01-01"/>'
                        % version, 1)


OTHER = "0.0.1-other"
NEW = "99.0.0-rc.1"

# (name, {file: change}, expected message or None for a clean configure); {current} is the version
# of the source tree.
CASES = [
    ("all copies agree", {}, None),
    ("a new version everywhere",
     {APP: lambda t: set_json_version(t, NEW),
      PAGE: lambda t: set_json_version(t, NEW),
      METAINFO: lambda t: add_newer_release(t, NEW)}, None),
    ("the page's package differs", {PAGE: lambda t: set_json_version(t, OTHER)},
     "ui/package.json names %s, config/app.json names {current}" % OTHER),
    ("the page's package has none", {PAGE: lambda t: set_json_version(t, None)},
     "ui/package.json names no version, config/app.json names {current}"),
    ("the program moved on alone", {APP: lambda t: set_json_version(t, NEW),
                                    PAGE: lambda t: set_json_version(t, NEW)},
     "metainfo.xml is {current}, config/app.json names %s" % NEW),
    ("a newer release than the program", {METAINFO: lambda t: add_newer_release(t, NEW)},
     "metainfo.xml is %s, config/app.json names {current}" % NEW),
    ("the program has no version", {APP: lambda t: set_json_version(t, None)},
     'config/app.json has no "version"'),
]


def main():
    cmake, sources = sys.argv[1], pathlib.Path(sys.argv[2])
    current = json.loads((sources / APP).read_text(encoding="utf-8"))["version"]
    failures = []
    for name, changes, expected in CASES:
        with tempfile.TemporaryDirectory() as folder:
            tree = pathlib.Path(folder)
            for path in (APP, PAGE, METAINFO):
                (tree / path).parent.mkdir(parents=True, exist_ok=True)
                text = (sources / path).read_text(encoding="utf-8")
                (tree / path).write_text(changes.get(path, lambda t: t)(text), encoding="utf-8")
            run = subprocess.run([cmake, "-D", "VQ_SOURCE_DIR=%s" % tree, "-P",
                                  str(sources / "config" / "version.cmake")],
                                 capture_output=True, text=True)
            # CMake wraps long messages; compare the words only.
            output = " ".join((run.stdout + run.stderr).split())
            if expected is not None:
                expected = expected.replace("{current}", current)
            if expected is None and run.returncode != 0:
                failures.append("%s: configuring failed: %s" % (name, output))
            elif expected is not None and (run.returncode == 0 or expected not in output):
                failures.append("%s: expected a failure with %r, got %d: %s"
                                % (name, expected, run.returncode, output))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
