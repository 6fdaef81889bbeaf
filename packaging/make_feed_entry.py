#!/usr/bin/env python3
"""Signs an installer with minisign and writes the update feed's manifest that offers it.

  make_feed_entry.py INSTALLER --version 1.1.5 --url https://updates.example/velquist/release/x.sh \\
      --secret-key ~/.minisign/velquist.key [--notes TEXT] [--out latest.json]

minisign asks for the key's password on the terminal. The signature goes beside the installer
(INSTALLER.minisig); the manifest (by default latest.json beside the installer) offers VERSION for
"linux-x86_64" with the installer's address and the Base64 of that signature file, which is what
the program's updater verifies against the key it was built with.

The signature's trusted comment is minisign's own form, fields apart by a tab, with the version
added (minisign -V shows it as it is):

  timestamp:<seconds since 1970>\\tfile:<installer name>\\tversion:<VERSION>

The manifest itself is not signed; the updater installs only an installer whose signed version is
the one the manifest offers and newer than the running program, so a feed cannot pass an older
signed installer off as a newer release. (Installers signed before the version was written in the
comment are refused.)
"""
import argparse
import base64
import datetime
import json
import pathlib
import re
import subprocess
import sys
import time

TARGET = "linux-x86_64"
VERSION = re.compile(r"\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?")


def sign(installer, secret_key, version):
    signature = installer.with_name(installer.name + ".minisig")
    comment = "timestamp:%d\tfile:%s\tversion:%s" % (time.time(), installer.name, version)
    subprocess.run(["minisign", "-S", "-s", str(secret_key), "-m", str(installer),
                    "-x", str(signature), "-t", comment], check=True)
    return signature


def manifest(version, url, signature_file, notes, published):
    entry = {"version": version,
             "pub_date": published.strftime("%Y-%m-%dT%H:%M:%SZ"),
             "platforms": {TARGET: {
                 "url": url,
                 "signature": base64.b64encode(signature_file.read_bytes()).decode()}}}
    if notes is not None:
        entry["notes"] = notes
    return entry


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("installer", type=pathlib.Path)
    parser.add_argument("--version", required=True, help="the installer's version")
    parser.add_argument("--url", required=True, help="the HTTPS address it is published at")
    parser.add_argument("--secret-key", required=True, type=pathlib.Path,
                        help="the minisign secret key of the program's update key")
    parser.add_argument("--notes", help="release notes")
    parser.add_argument("--out", type=pathlib.Path, help="the manifest (default: latest.json)")
    args = parser.parse_args()
    if not VERSION.fullmatch(args.version):
        parser.error("not a semantic version: %s" % args.version)
    if not args.url.startswith("https://"):
        parser.error("the updater fetches installers over HTTPS only: %s" % args.url)
    try:
        signature = sign(args.installer, args.secret_key, args.version)
    except (OSError, subprocess.CalledProcessError) as error:
        print("make_feed_entry: signing failed: %s" % error, file=sys.stderr)
        return 1
    out = args.out or args.installer.with_name("latest.json")
    entry = manifest(args.version, args.url, signature, args.notes,
                     datetime.datetime.now(datetime.timezone.utc))
    out.write_text(json.dumps(entry, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
    print("signature: %s\nmanifest:  %s" % (signature, out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
