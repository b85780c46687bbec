#!/usr/bin/python3
"""Independent check of enciphered settings texts, with python3-cryptography.

  ccm_oracle.py encipher PASSPHRASE SECTION KEY PLAIN_HEX [NONCE_HEX]
      prints the stored form "secret(...)" of the plain text
  ccm_oracle.py decipher PASSPHRASE SECTION KEY STORED
      prints the plain text in hex, or REFUSED when the tag does not match

Exit code 3 when python3-cryptography is not installed.
"""
import base64
import hashlib
import os
import sys

try:
    from cryptography.exceptions import InvalidTag
    from cryptography.hazmat.primitives.ciphers.aead import AESCCM
except ImportError:
    sys.exit(3)

NONCE = 8
TAG = 16


def cipher_key(passphrase, section, key):
    text = "%s|%s|%s" % (passphrase, section, key)
    return hashlib.sha1(text.encode("utf-8")).digest()[:16]


def main(argv):
    mode, passphrase, section, key = argv[1:5]
    aes = AESCCM(cipher_key(passphrase, section, key), tag_length=TAG)
    if mode == "encipher":
        plain = bytes.fromhex(argv[5])
        nonce = bytes.fromhex(argv[6]) if len(argv) > 6 else os.urandom(NONCE)
        block = nonce + aes.encrypt(nonce, plain + b"\0", None)
        print("secret(%s)" % base64.b64encode(block).decode("ascii"))
        return 0
    if mode == "decipher":
        stored = argv[5]
        assert stored.startswith("secret(") and stored.endswith(")")
        block = base64.b64decode(stored[7:-1])
        try:
            message = aes.decrypt(block[:NONCE], block[NONCE:], None)
        except InvalidTag:
            print("REFUSED")
            return 0
        print(message.split(b"\0", 1)[0].hex())
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
