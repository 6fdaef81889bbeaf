#!/usr/bin/env python3
"""Makes what only the update journey's programs trust: a minisign key for their releases and a
certificate authority with a certificate for 127.0.0.1 for their local feed.

  make_update_identity.py FOLDER

Writes FOLDER/release.pub and release.key (minisign, no password), and FOLDER/ca.pem, server.pem
and server.key. The programs built with them exist only in the build tree.
"""
import pathlib
import subprocess
import sys


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    run("minisign", "-G", "-W", "-f", "-p", folder / "release.pub", "-s", folder / "release.key")
    # The build tree may live for years; the authority must not expire under it.
    (folder / "server.ext").write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                       "extendedKeyUsage=serverAuth\n")
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
        "-nodes", "-keyout", folder / "ca.key", "-out", folder / "ca.pem", "-days", "3650",
        "-subj", "/CN=Velquist update journey authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", folder / "server.key", "-out", folder / "server.csr", "-subj", "/CN=127.0.0.1")
    run("openssl", "x509", "-req", "-in", folder / "server.csr", "-CA", folder / "ca.pem",
        "-CAkey", folder / "ca.key", "-CAcreateserial", "-out", folder / "server.pem",
        "-days", "3650", "-extfile", folder / "server.ext")


if __name__ == "__main__":
    main()
