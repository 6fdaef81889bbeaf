#!/usr/bin/env python3
"""Fails when a C++ file includes a file of a layer that the layer table in README.md keeps from it.

Each quoted include is found the way the compiler finds it (the including file's folder first,
then the include roots) and named by the layer of the file it finds. Includes that match no file
of the repository (system headers, generated headers) are not ours to check.
"""

import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".hpp.in")
# Where a quoted include that the including file's folder does not hold is looked up. crypto/src
# is on the crypto package's own include path only, so others cannot find its headers: the build
# refuses those.
INCLUDE_ROOTS = ["common", "crypto/include", "crypto/src", "src", "tests", "."]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_table(readme):
    """The layer table: {layer: (folders, layers it includes directly)} in the README's order."""
    text = readme.read_text()
    match = re.search(r"<!-- layers -->\n(.*?)<!-- /layers -->", text, re.DOTALL)
    if not match:
        sys.exit("check-layers: README.md has no layer table between <!-- layers --> markers")
    table = {}
    for line in match.group(1).splitlines()[2:]:
        layer, folders, includes = (cell.strip() for cell in line.strip().strip("|").split("|"))
        table[layer] = (
            [f.strip("`") for f in folders.split(", ")],
            [i for i in includes.split(", ") if i],
        )
    return table


def reachable(table):
    """Each layer with every layer it may include: its row's layers and theirs, in turn."""
    allowed = {}

    def walk(layer, seen):
        for below in table[layer][1]:
            if below not in table:
                sys.exit(f"check-layers: layer '{layer}' includes unknown layer '{below}'")
            if below not in seen:
                seen.add(below)
                walk(below, seen)
        return seen

    for layer in table:
        allowed[layer] = walk(layer, {layer})
    return allowed


def layer_of(path, table):
    """The layer whose folder holds the path; the longest folder wins (src/ against src/key/)."""
    best, best_len = None, -1
    for layer, (folders, _) in table.items():
        for folder in folders:
            holds = path == folder or (folder.endswith("/") and path.startswith(folder))
            if holds and len(folder) > best_len:
                best, best_len = layer, len(folder)
    return best


def resolve(including, name):
    for base in [including.parent] + [ROOT / r for r in INCLUDE_ROOTS]:
        candidate = (base / name).resolve()
        if candidate.is_file() and ROOT in candidate.parents:
            return candidate.relative_to(ROOT).as_posix()
    return None


def main():
    table = read_table(ROOT / "README.md")
    allowed = reachable(table)
    files = subprocess.run(
        ["git", "ls-files", "-co", "--exclude-standard"],
        cwd=ROOT, check=True, capture_output=True, text=True,
    ).stdout.split()
    crossings = []
    for name in files:
        if not name.endswith(SOURCE_SUFFIXES) or name.startswith(("build/", "ui/", "cloud/")):
            continue
        layer = layer_of(name, table)
        if layer is None:
            continue
        path = ROOT / name
        text = path.read_text()
        for match in INCLUDE.finditer(text):
            target = resolve(path, match.group(1))
            target_layer = target and layer_of(target, table)
            if target_layer and target_layer not in allowed[layer]:
                line = text.count("\n", 0, match.start()) + 1
                crossings.append(
                    f"{name}:{line}: {layer} includes {target} ({target_layer})"
                )
    for crossing in crossings:
        print(crossing, file=sys.stderr)
    if crossings:
        print("check-layers: these includes cross the layer table in README.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
