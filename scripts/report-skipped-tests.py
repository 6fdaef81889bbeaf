#!/usr/bin/env python3
"""Names each test that ctest skipped, with the reason the test printed.

  report-skipped-tests.py JUNIT-FILE...   (the files of `ctest --output-junit`)

With CI=true in the environment, a skipped end-to-end test (named e2e.*) fails: there the
machine is prepared for every test, and a skip hides a test that did not run (say, because a
./run left running holds the cloud stand-in's ports).
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def reason(output, ctest_message):
    """The test's own words: an end-to-end test's "skipped: ..." line, or the line after
    GoogleTest's "...: Skipped"; else what ctest saw."""
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("skipped: "):
            return line[len("skipped: "):]
        if line.endswith(": Skipped") and number + 1 < len(lines) and lines[number + 1].strip():
            return lines[number + 1].strip()
    return ctest_message


def skipped_tests(junit_file):
    for case in ElementTree.parse(junit_file).getroot().iter("testcase"):
        skipped = case.find("skipped")
        if skipped is not None:
            yield case.get("name"), reason(case.findtext("system-out") or "",
                                           skipped.get("message", ""))


def main(junit_files):
    skipped = [test for junit_file in junit_files for test in skipped_tests(junit_file)]
    if not skipped:
        return 0
    print("Skipped tests:")
    for name, why in skipped:
        print("  %s: %s" % (name, why))
    end_to_end = [name for name, _ in skipped if name.startswith("e2e.")]
    if end_to_end and os.environ.get("CI") == "true":
        print("CI=true: skipped end-to-end tests fail the run: %s" % ", ".join(end_to_end))
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
