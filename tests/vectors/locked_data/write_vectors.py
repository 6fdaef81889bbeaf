#!/usr/bin/env python3
"""Writes the fixed locked files of this folder and a manifest beside each, with an implementation
of the locked-data layout that shares no code with the program: Python's `cryptography` package.

    tests/vectors/locked_data/write_vectors.py
    tests/vectors/locked_data/write_vectors.py --check FILE KEY EXPECTED

Run by hand when the set changes; the tests read the committed files and never run this script.
A locked file that exists is kept (the program_*.vqst files were written by the program itself,
the others by this script): only missing ones are written, so running it again changes nothing.
Every manifest is written again from the table below, after the reader here has agreed with it.

Version 2: u32 header length H, H header bytes (u16 version 2, u16 key_num, then anything),
12-byte nonce, 16-byte tag, key_num RSA-OAEP(SHA-256) wrapped AES-256 keys, AES-256-GCM
ciphertext. Version 1: nonce, tag, one wrapped key, ciphertext. All integers little-endian.

A manifest (NAME.manifest beside NAME.vqst) holds lines of key=value:
    version=2          the layout the file is read as: 2 with decrypt, 1 with decrypt_legacy
    plain_sha256=...   the SHA-256 of the plain bytes, when a key opens the file
    key.alice=opens    what the reader gives for alice.pem alone: opens, or the kind of failure
With --check it opens FILE (either version) with the private key KEY and compares the plain bytes
with EXPECTED, to see that the program's own files open here.
"""
import hashlib
import os
import struct
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = Path(__file__).resolve().parent
OAEP = padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None)
KEY_SIZES = {"alice": 2048, "bob": 2048, "carol": 2048, "dave": 3072}


def patterned(size):
    """The same bytes as the tests' patterned content: byte i is (i * 7 + i // 251) mod 256."""
    return bytes((i * 7 + i // 251) & 0xFF for i in range(size))


def private_key(name):
    path = HERE / f"{name}.pem"
    if not path.exists():
        key = rsa.generate_private_key(public_exponent=65537, key_size=KEY_SIZES[name])
        path.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                           serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return serialization.load_pem_private_key(path.read_bytes(), password=None)


def seal(plain, key_size=32):
    key, nonce = os.urandom(key_size), os.urandom(12)
    encryptor = Cipher(algorithms.AES(key), modes.GCM(nonce)).encryptor()
    # Fed in uneven pieces: the layout must not depend on how the content was cut.
    ciphertext = b"".join(encryptor.update(plain[i:i + 7919]) for i in range(0, len(plain), 7919))
    ciphertext += encryptor.finalize()
    return key, nonce, encryptor.tag, ciphertext


def version2(plain, recipients, extra_header=b"", version=2, key_size=32):
    key, nonce, tag, ciphertext = seal(plain, key_size)
    header = struct.pack("<HH", version, len(recipients)) + extra_header
    wrapped = b"".join(private_key(r).public_key().encrypt(key, OAEP) for r in recipients)
    return struct.pack("<I", len(header)) + header + nonce + tag + wrapped + ciphertext


def version1(plain, recipient):
    key, nonce, tag, ciphertext = seal(plain)
    return nonce + tag + private_key(recipient).public_key().encrypt(key, OAEP) + ciphertext


def flipped(data, at):
    return data[:at] + bytes([data[at] ^ 0x01]) + data[at + 1:]


class Failure(Exception):
    """A failed reading; `kind` is the name of the program's error kind that it must give."""

    def __init__(self, kind):
        super().__init__(kind)
        self.kind = kind


def open_content(body, content_key, ciphertext):
    # Only an AES-256 key opens the content; AES-GCM here would take 16 or 24 bytes as well.
    if len(content_key) != 32:
        raise ValueError("not an AES-256 key")
    decryptor = Cipher(algorithms.AES(content_key), modes.GCM(body[:12], body[12:28])).decryptor()
    return decryptor.update(ciphertext) + decryptor.finalize()


def read_version2(data, key):
    """The version-2 reader's rules, step by step, for one private key."""
    if len(data) < 4:
        raise Failure("Header")
    (header_size,) = struct.unpack_from("<I", data, 0)
    if header_size > len(data) - 4:
        raise Failure("Header")
    if header_size < 4:
        raise Failure("Header")
    version, key_num = struct.unpack_from("<HH", data, 4)
    if version != 2:
        raise Failure("Decrypt")
    size = (key.key_size + 7) // 8
    body = data[4 + header_size:]
    if len(body) < 28 + key_num * size:
        raise Failure("Aead")
    ciphertext = body[28 + key_num * size:]
    for index in range(key_num):
        try:
            content_key = key.decrypt(body[28 + index * size:28 + (index + 1) * size], OAEP)
            return open_content(body, content_key, ciphertext)
        except Exception:
            continue
    raise Failure("Decrypt")


def read_version1(data, key):
    """The version-1 reader's rules: each step fails with a kind of its own."""
    size = (key.key_size + 7) // 8
    if len(data) < 28 + size:
        raise Failure("Aead")
    try:
        content_key = key.decrypt(data[28:28 + size], OAEP)
    except ValueError:
        raise Failure("Rsa")
    try:
        return open_content(data, content_key, data[28 + size:])
    except Exception:
        raise Failure("Aead")


@dataclass
class Vector:
    name: str
    version: int
    plain: Optional[bytes]  # None when no key opens it
    keys: dict  # key name: "opens" or the kind of failure
    make: Optional[Callable[[], bytes]] = None  # None for files this script did not write
    note: str = ""


def hello_for_alice():
    return (HERE / "hello.vqst").read_bytes()


def vectors():
    hello = b"hello from another program"
    seed = b"locked data seed"
    # Files that the program wrote for the fuzzer, for carol; only the reading here is independent.
    program = [
        Vector("program_v1_empty", 1, b"", {"carol": "opens"}),
        Vector("program_v1_one_byte", 1, b"a", {"carol": "opens"}),
        Vector("program_v1_seed", 1, seed, {"carol": "opens"}),
        Vector("program_v2_empty", 2, b"", {"carol": "opens"}),
        Vector("program_v2_one_byte", 2, b"a", {"carol": "opens"}),
        Vector("program_v2_seed", 2, seed, {"carol": "opens"}),
        Vector("program_v2_two_keys", 2, b"\x01\x02\x03", {"carol": "opens", "alice": "Decrypt"},
               note="two wrapped keys, the first for carol"),
        Vector("program_v2_no_keys", 2, None, {"carol": "Decrypt"},
               note="key_num 0: there is nothing to try"),
    ]
    written = [
        Vector("empty", 2, b"", {"alice": "opens"},
               lambda: version2(b"", ["alice"])),
        Vector("hello", 2, hello, {"alice": "opens", "bob": "Decrypt"},
               lambda: version2(hello, ["alice"])),
        Vector("patterned_300001", 2, patterned(300001), {"alice": "opens"},
               lambda: version2(patterned(300001), ["alice"])),
        Vector("bob_and_alice", 2, patterned(1000), {"alice": "opens", "bob": "opens",
                                                     "carol": "Decrypt"},
               lambda: version2(patterned(1000), ["bob", "alice"])),
        Vector("long_header", 2, patterned(1000), {"alice": "opens"},
               lambda: version2(patterned(1000), ["alice"], extra_header=b"\xff\xee"),
               note="header length 6: two bytes after the version and key_num are skipped"),
        Vector("hello_3072", 2, hello, {"dave": "opens", "alice": "Decrypt"},
               lambda: version2(hello, ["dave"]),
               note="a 3072-bit recipient: wrapped keys of 384 bytes"),
        Vector("version1_empty", 1, b"", {"alice": "opens"},
               lambda: version1(b"", "alice")),
        Vector("version1_patterned_300001", 1, patterned(300001), {"alice": "opens", "bob": "Rsa"},
               lambda: version1(patterned(300001), "alice")),
        # Failures, each made from a good file of its own.
        Vector("length_field_cut", 2, None, {"alice": "Header"},
               lambda: hello_for_alice()[:3], "3 bytes: shorter than the header length field"),
        Vector("header_past_end", 2, None, {"alice": "Header"},
               lambda: struct.pack("<I", 5000) + hello_for_alice()[4:100],
               "header length 5000 in 100 bytes"),
        Vector("header_length_2", 2, None, {"alice": "Header"},
               lambda: struct.pack("<I", 2) + hello_for_alice()[4:],
               "header length 2: shorter than version and key_num"),
        Vector("unknown_version", 2, None, {"alice": "Decrypt"},
               lambda: version2(hello, ["alice"], version=3), "version 3"),
        Vector("cut_in_wrapped_key", 2, None, {"alice": "Aead"},
               lambda: version2(hello, ["alice"])[:8 + 28 + 255],
               "the body ends inside the wrapped key"),
        Vector("ciphertext_cut", 2, None, {"alice": "Decrypt"},
               lambda: version2(hello, ["alice"])[:-1], "the last byte of the ciphertext is gone"),
        Vector("tampered_tag", 2, None, {"alice": "Decrypt"},
               lambda: flipped(version2(hello, ["alice"]), 8 + 12), "one bit of the tag flipped"),
        Vector("aes128_content_key", 2, None, {"alice": "Decrypt"},
               lambda: version2(hello, ["alice"], key_size=16),
               "the wrapped key is a 16-byte AES key: only AES-256 opens the content"),
        Vector("not_locked_data", 2, None, {"alice": "Header"},
               lambda: b"This is a plain text file, not locked data.\n",
               "a plain text: its first four bytes name a header length beyond the end"),
        Vector("version1_cut_in_wrapped_key", 1, None, {"alice": "Aead"},
               lambda: version1(hello, "alice")[:28 + 255], "the body ends inside the wrapped key"),
        Vector("version1_tampered_tag", 1, None, {"alice": "Aead"},
               lambda: flipped(version1(hello, "alice"), 12), "one bit of the tag flipped"),
        Vector("version1_tampered_wrapped_key", 1, None, {"alice": "Rsa"},
               lambda: flipped(version1(hello, "alice"), 28 + 128),
               "one bit of the wrapped key flipped"),
        Vector("version1_aes128_content_key", 1, None, {"alice": "Aead"},
               lambda: version1_with_aes128(hello, "alice"),
               "the wrapped key is a 16-byte AES key: only AES-256 opens the content"),
    ]
    return program + written


def version1_with_aes128(plain, recipient):
    key, nonce, tag, ciphertext = seal(plain, 16)
    return nonce + tag + private_key(recipient).public_key().encrypt(key, OAEP) + ciphertext


def outcome(vector, data, key):
    reader = read_version2 if vector.version == 2 else read_version1
    try:
        plain = reader(data, key)
    except Failure as failure:
        return failure.kind, None
    return "opens", plain


def manifest(vector):
    writer = "write_vectors.py" if vector.make else "the program itself"
    lines = [f"# {vector.name}.vqst, written by {writer}"]
    lines += [f"# {vector.note}"] if vector.note else []
    lines.append(f"version={vector.version}")
    if vector.plain is not None:
        lines.append(f"plain_sha256={hashlib.sha256(vector.plain).hexdigest()}")
    lines += [f"key.{name}={expected}" for name, expected in vector.keys.items()]
    return "\n".join(lines) + "\n"


def write_all():
    for vector in vectors():
        path = HERE / f"{vector.name}.vqst"
        if not path.exists():
            if vector.make is None:
                raise SystemExit(f"{path.name} is missing and cannot be written here")
            path.write_bytes(vector.make())
        data = path.read_bytes()
        for name, expected in vector.keys.items():
            got, plain = outcome(vector, data, private_key(name))
            if got != expected or (plain is not None and plain != vector.plain):
                raise SystemExit(f"{path.name} with {name}: expected {expected}, read {got}")
        (HERE / f"{vector.name}.manifest").write_text(manifest(vector))
        print(vector.name, len(data))


def check(file, key, expected):
    key = serialization.load_pem_private_key(Path(key).read_bytes(), password=None)
    data = Path(file).read_bytes()
    for reader in (read_version2, read_version1):
        try:
            plain = reader(data, key)
        except Failure:
            continue
        sys.exit(0 if plain == Path(expected).read_bytes() else "different plain bytes")
    sys.exit("no key opens the data")


def main():
    if sys.argv[1:2] == ["--check"]:
        check(*sys.argv[2:5])
    else:
        write_all()


if __name__ == "__main__":
    main()
