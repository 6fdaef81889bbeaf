#!/usr/bin/env python3
"""Writes the locked files in this folder with an implementation of the locked-data layout that
shares no code with the program: Python's `cryptography` package.

    tests/vectors/locked_data/write_vectors.py [--check FILE KEY EXPECTED]

Run by hand when the set changes; the tests read the committed files and never run this script.
Version 2: u32 header length H, H header bytes (u16 version 2, u16 key_num, then anything),
12-byte nonce, 16-byte tag, key_num RSA-OAEP(SHA-256) wrapped AES-256 keys, AES-256-GCM
ciphertext. Version 1: nonce, tag, one wrapped key, ciphertext. All integers little-endian.
With --check it opens FILE (either version) with the private key KEY and compares the plain
bytes with EXPECTED, to see that the program's own files open here.
"""
import os
import struct
import sys
from pathlib import Path

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = Path(__file__).resolve().parent
OAEP = padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None)


def patterned(size):
    """The same bytes as the tests' patterned content: byte i is (i * 7 + i // 251) mod 256."""
    return bytes((i * 7 + i // 251) & 0xFF for i in range(size))


def private_key(name):
    path = HERE / f"{name}.pem"
    if not path.exists():
        key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        path.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                           serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return serialization.load_pem_private_key(path.read_bytes(), password=None)


def seal(plain):
    key, nonce = os.urandom(32), os.urandom(12)
    encryptor = Cipher(algorithms.AES(key), modes.GCM(nonce)).encryptor()
    # Fed in uneven pieces: the layout must not depend on how the content was cut.
    ciphertext = b"".join(encryptor.update(plain[i:i + 7919]) for i in range(0, len(plain), 7919))
    ciphertext += encryptor.finalize()
    return key, nonce, encryptor.tag, ciphertext


def version2(plain, recipients, extra_header=b""):
    key, nonce, tag, ciphertext = seal(plain)
    header = struct.pack("<HH", 2, len(recipients)) + extra_header
    wrapped = b"".join(r.public_key().encrypt(key, OAEP) for r in recipients)
    return struct.pack("<I", len(header)) + header + nonce + tag + wrapped + ciphertext


def version1(plain, recipient):
    key, nonce, tag, ciphertext = seal(plain)
    return nonce + tag + recipient.public_key().encrypt(key, OAEP) + ciphertext


def open_locked(data, key):
    size = key.key_size // 8
    bodies = []
    (header_size,) = struct.unpack_from("<I", data, 0) if len(data) >= 4 else (None,)
    if header_size is not None and 4 <= header_size <= len(data) - 4:
        version, key_num = struct.unpack_from("<HH", data, 4)
        if version == 2:
            body = data[4 + header_size:]
            bodies += [(body, i, key_num) for i in range(key_num)]
    bodies.append((data, 0, 1))
    for body, index, key_num in bodies:
        nonce, tag = body[:12], body[12:28]
        try:
            content_key = key.decrypt(body[28 + index * size:28 + (index + 1) * size], OAEP)
            decryptor = Cipher(algorithms.AES(content_key), modes.GCM(nonce, tag)).decryptor()
            return decryptor.update(body[28 + key_num * size:]) + decryptor.finalize()
        except Exception:
            continue
    raise SystemExit("no key opens the data")


def main():
    if sys.argv[1:2] == ["--check"]:
        file, key, expected = sys.argv[2:5]
        key = serialization.load_pem_private_key(Path(key).read_bytes(), password=None)
        plain = open_locked(Path(file).read_bytes(), key)
        sys.exit(0 if plain == Path(expected).read_bytes() else "different plain bytes")
    alice, bob = private_key("alice"), private_key("bob")
    files = {
        "empty.vqst": version2(b"", [alice]),
        "hello.vqst": version2(b"hello from another program", [alice]),
        "patterned_300001.vqst": version2(patterned(300001), [alice]),
        "bob_and_alice.vqst": version2(patterned(1000), [bob, alice]),
        "long_header.vqst": version2(patterned(1000), [alice], extra_header=b"\xff\xee"),
        "version1_patterned_300001.vqst": version1(patterned(300001), alice),
    }
    for name, data in files.items():
        (HERE / name).write_bytes(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
