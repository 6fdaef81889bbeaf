#!/usr/bin/env python3
"""Generates the C++ source of build_app_context() from the application configuration, the
permission table and a built page folder.

Every page file is compressed with `brotli -q 11` and carried as a string constant; the paths
are found through a perfect hash that `gperf` computes. The output is rewritten only when its
text changes, so an unchanged page does not recompile anything. The version and the updater's
settings are not in it: the release source (generate_release.py) holds them.
"""
import argparse
import hashlib
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ENTRY_PAGE = "/index.html"
TEXT_SUFFIXES = {".html", ".htm", ".js", ".mjs", ".css", ".json", ".svg", ".map", ".txt"}
PERMISSION_KEY = re.compile(r"^plugin:[a-z][a-z-]*\|[a-z][a-z0-9_-]*$")


class ConfigError(Exception):
    pass


def c_string(text):
    """A C++ string literal holding exactly these bytes (octal escapes cannot run into the next
    character the way hex escapes can)."""
    data = text.encode("utf-8") if isinstance(text, str) else text
    out = ['"']
    for byte in data:
        char = chr(byte)
        if char in '"\\?':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    out.append('"')
    return "".join(out)


def long_c_string(data, width=96):
    """Adjacent literals, one source line each, for large binary constants."""
    lines = []
    for start in range(0, len(data), width):
        lines.append("    " + c_string(data[start:start + width]))
    return "\n".join(lines) if lines else '    ""'


def cpp_json(value):
    """Code that builds `value` as an nlohmann::json without parsing any text."""
    if value is None:
        return "nlohmann::json()"
    if isinstance(value, bool):
        return "nlohmann::json(%s)" % ("true" if value else "false")
    if isinstance(value, int):
        return "nlohmann::json(%d)" % value
    if isinstance(value, float):
        return "nlohmann::json(%r)" % value
    if isinstance(value, str):
        return "nlohmann::json(std::string(%s))" % c_string(value)
    if isinstance(value, list):
        if not value:
            return "nlohmann::json::array()"
        return "nlohmann::json::array({%s})" % ", ".join(cpp_json(v) for v in value)
    if isinstance(value, dict):
        if not value:
            return "nlohmann::json::object()"
        members = ", ".join("{%s, %s}" % (c_string(k), cpp_json(v)) for k, v in value.items())
        return "nlohmann::json::object({%s})" % members
    raise ConfigError("unsupported JSON value %r" % (value,))


def semantic_version(text):
    match = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?", text)
    if not match:
        raise ConfigError("not a semantic version: %r" % text)
    major, minor, patch, pre, build = match.groups()
    return int(major), int(minor), int(patch), pre or "", build or ""


def png_rgba(path):
    """The pixels of a non-interlaced 8-bit RGBA PNG, rows from the top."""
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ConfigError("%s is not a PNG file" % path)
    position, idat, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if header is None:
        raise ConfigError("%s has no header" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ConfigError("%s must be 8-bit RGBA without interlacing" % path)
    raw = zlib.decompress(idat)
    stride = width * 4
    pixels = bytearray()
    previous = bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upper_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - upper_left))
                predictor = (left, up, upper_left)[distances.index(min(distances))]
                line[i] = (line[i] + predictor) & 0xFF
            elif kind != 0:
                raise ConfigError("%s uses an unknown row filter" % path)
        pixels += line
        previous = line
    return width, height, bytes(pixels)


def page_files(dist):
    """The page files to embed, as {"/path": file}: the entry page and every file whose name
    another embedded text file mentions (the page build may leave samples behind that nothing
    uses)."""
    root = pathlib.Path(dist)
    found = {}
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if path.is_file() and not any(part.startswith(".") for part in relative.parts):
            found["/" + relative.as_posix()] = path
    if ENTRY_PAGE not in found:
        raise ConfigError("%s holds no index.html" % dist)
    texts = {p: f.read_bytes() for p, f in found.items() if f.suffix.lower() in TEXT_SUFFIXES}
    kept = {ENTRY_PAGE}
    pending = [ENTRY_PAGE]
    while pending:
        text = texts.get(pending.pop())
        if text is None:
            continue
        for path in found:
            if path not in kept and pathlib.PurePosixPath(path).name.encode() in text:
                kept.add(path)
                pending.append(path)
    return {path: found[path] for path in sorted(kept)}


def compressed(file, brotli, cache):
    data = file.read_bytes()
    digest = hashlib.sha256(data).hexdigest()
    cached = pathlib.Path(cache) / (digest + ".br")
    if not cached.exists():
        cached.parent.mkdir(parents=True, exist_ok=True)
        with tempfile.NamedTemporaryFile(dir=cached.parent, delete=False) as out:
            subprocess.run([brotli, "-q", "11", "-c", str(file)], stdout=out, check=True)
        os.replace(out.name, cached)
    return data, cached.read_bytes()


def perfect_hash(gperf, paths):
    keywords = "\n".join("%s, %d" % (c_string(p), i) for i, p in enumerate(paths))
    source = """%%language=C++
%%define class-name AssetPathHash
%%define lookup-function-name find
%%struct-type
%%readonly-tables
%%compare-lengths
%%compare-strncmp
%%define initializer-suffix ,-1
%%define slot-name path
struct AssetSlot { const char* path; int index; };
%%%%
%s
%%%%
""" % keywords
    result = subprocess.run([gperf], input=source, capture_output=True, text=True)
    if result.returncode != 0:
        raise ConfigError("gperf failed: " + result.stderr)
    return result.stdout


def load(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, json.JSONDecodeError) as error:
        raise ConfigError("%s: %s" % (path, error))


def permission_code(permissions):
    grants = permissions.get("grants")
    if not isinstance(grants, dict) or not grants:
        raise ConfigError("the permission table has no grants")
    lines, window_lists, grant_lists, entries = [], {}, {}, []

    def string_list(values, prefix, cache):
        key = tuple(values)
        if not key:
            return "{}"
        if key not in cache:
            cache[key] = "%s%d" % (prefix, len(cache))
            lines.append("constexpr std::string_view %s[] = {%s};" %
                         (cache[key], ", ".join(c_string(v) for v in key)))
        return cache[key]

    for key in sorted(grants):
        if not PERMISSION_KEY.match(key):
            raise ConfigError("malformed permission key %r" % key)
        rendered = []
        for grant in grants[key]:
            windows = string_list(grant["windows"], "kWindows", window_lists)
            webviews = string_list(grant.get("webviews", []), "kWindows", window_lists)
            rendered.append("{%s, %s, %s}" % ("true" if grant["local"] else "false", windows,
                                                webviews))
        grant_key = tuple(rendered)
        if grant_key not in grant_lists:
            grant_lists[grant_key] = "kGrants%d" % len(grant_lists)
            lines.append("constexpr shell::Grant %s[] = {%s};" %
                         (grant_lists[grant_key], ", ".join(rendered)))
        entries.append("{%s, %s}" % (c_string(key), grant_lists[grant_key]))
    lines.append("constexpr shell::PermissionEntry kPermissions[] = {\n    %s,\n};" %
                 ",\n    ".join(entries))
    fs = permissions.get("globalScopes", {}).get("fs", {})
    allow = string_list(fs.get("allow", []), "kScopePaths", {})
    deny = string_list(fs.get("deny", []), "kScopeDenied", {})
    table = "shell::PermissionTable{kPermissions, shell::PathScope{%s, %s}}" % (allow, deny)
    return "\n".join(lines), table


def generate(args):
    app = load(args.app)
    permissions = load(args.permissions)
    base = pathlib.Path(args.app).resolve().parent

    files = page_files(args.dist)
    assets, asset_entries = [], []
    for index, (path, file) in enumerate(files.items()):
        data, packed = compressed(file, args.brotli, args.cache)
        assets.append("constexpr char kAsset%d[] =\n%s;" % (index, long_c_string(packed)))
        asset_entries.append("{%s, {kAsset%d, sizeof kAsset%d - 1}, %d}" %
                             (c_string(path), index, index, len(data)))
    lookup = perfect_hash(args.gperf, list(files))

    width, height, rgba = png_rgba(base / app["windowIcon"])
    windows = []
    for window in app["app"]["windows"]:
        windows.append("shell::WindowConfig{.label = %s, .url = %s, .width = %r, .height = %r, "
                       ".title = %s}" % (c_string(window["label"]), c_string(window["url"]),
                                         float(window["width"]), float(window["height"]),
                                         c_string(window.get("title", ""))))
    csp = app["app"].get("security", {}).get("csp")
    # The version and the updater's settings come from the release source (generate_release.py).
    plugins = ",\n          ".join(
        "{%s, %s}" % (c_string(name),
                      "release::updater_settings()" if name == "updater" else cpp_json(value))
        for name, value in app.get("plugins", {}).items())
    build = app["build"]
    package = app["package"]
    permission_lines, permission_table = permission_code(permissions)

    return TEMPLATE.format(
        sources="%s, %s, %s" % (args.app, args.permissions, args.dist),
        assets="\n".join(assets),
        asset_entries=",\n    ".join(asset_entries),
        lookup=lookup,
        icon_size=len(rgba),
        icon_bytes=",".join(str(b) for b in rgba),
        icon_width=width,
        icon_height=height,
        permissions=permission_lines,
        product_name=c_string(app["productName"]),
        identifier=c_string(app["identifier"]),
        windows=",\n          ".join(windows),
        csp="std::nullopt" if csp is None else "std::string(%s)" % c_string(csp),
        plugins=plugins,
        frontend_dist=c_string(build["frontendDist"]),
        dev_url=c_string(build["devUrl"]),
        icons=", ".join(c_string(i) for i in build["icons"]),
        package_name=c_string(package["name"]),
        automation_name=c_string(package["automationName"]),
        authors=c_string(", ".join(package["authors"])),
        description=c_string(package["description"]),
        entry=c_string(ENTRY_PAGE),
        permission_table=permission_table,
    )


TEMPLATE = """// Generated by config/generate_app_context.py from {sources}. Do not edit.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "config/app_context.hpp"
#include "config/release.hpp"

namespace vq {{
namespace {{

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverlength-strings"
{assets}
#pragma GCC diagnostic pop

constexpr shell::EmbeddedAsset kAssets[] = {{
    {asset_entries},
}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
{lookup}
#pragma GCC diagnostic pop

const shell::EmbeddedAsset* find_asset(std::string_view path) {{
  const AssetSlot* slot = AssetPathHash::find(path.data(), path.size());
  return slot != nullptr ? &kAssets[slot->index] : nullptr;
}}

constexpr std::uint8_t kWindowIcon[{icon_size}] = {{{icon_bytes}}};

{permissions}

}}  // namespace

shell::AppContext build_app_context() {{
  return shell::AppContext{{
      .config =
          shell::AppConfig{{
              .product_name = {product_name},
              .version = release::version_text(),
              .identifier = {identifier},
              .windows = {{{windows}}},
              .content_security_policy = {csp},
              .plugins = {{{plugins}}},
              .build = shell::BuildSettings{{.frontend_dist = {frontend_dist},
                                            .dev_url = {dev_url},
                                            .icons = {{{icons}}}}},
          }},
      .package = shell::PackageInfo{{.name = {package_name},
                                    .version = release::version(),
                                    .automation_name = {automation_name},
                                    .authors = {authors},
                                    .description = {description}}},
      .default_window_icon = shell::WindowIcon{{{icon_width}, {icon_height}, kWindowIcon}},
      .assets = shell::AssetTable(find_asset, {entry}),
      .permissions = {permission_table},
  }};
}}

shell::AppContext app_context() {{ return build_app_context(); }}

std::string_view app_identifier() {{ return {identifier}; }}

}}  // namespace vq
"""


def write_if_changed(out, text):
    """Leaves an unchanged source alone, so that the build does not compile it again."""
    if not out.exists() or out.read_text(encoding="utf-8") != text:
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(text, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--permissions", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--gperf", default=shutil.which("gperf"))
    parser.add_argument("--brotli", default=shutil.which("brotli"))
    parser.add_argument("--cache", required=True)
    args = parser.parse_args()
    try:
        text = generate(args)
    except (ConfigError, KeyError, subprocess.CalledProcessError) as error:
        print("generate_app_context: %s" % error, file=sys.stderr)
        return 1
    write_if_changed(pathlib.Path(args.out), text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
