#!/usr/bin/env python3
"""Makes what a development build and the local test service need, into a
build folder; nothing of it is ever committed.

  dev_material.py certs DIR [--days N]
      DIR/ca.pem and DIR/key.pem: a self-signed certificate for localhost,
      which the development build trusts (TAMO_TEST_CA_CERT=DIR/ca.pem).
      Kept when it is still valid for a day, unless --force.
  dev_material.py update-key DIR
      DIR/dev.pub and DIR/dev.key, a minisign key pair without password
      (kept when present); prints the base64 of dev.pub, which is what
      TAMO_UPDATE_PUBKEY takes.
  dev_material.py site-data DIR --pubkey BASE64 [--seckey FILE]
      the service's --data folder: tamo-update.bin, signed with FILE when
      given (otherwise with a signature that does not verify), and
      tamo-update-bad.bin, whose signature names the key of BASE64 but does
      not verify.
  dev_material.py code-signing DIR
      a throwaway Authenticode certificate: DIR/ca.pem (a CA of its own),
      DIR/publisher.p12 (its code-signing certificate and key, what
      TAMO_SIGN_PKCS12 takes) and DIR/password (TAMO_SIGN_PASSWORD_FILE).
      Kept when the CA is still valid for a day.
  dev_material.py all BUILD_DIR
      the three above into BUILD_DIR/test-certs, BUILD_DIR/update-key and
      BUILD_DIR/service-data; prints the base64 public key.

Needs openssl and minisign (scripts/debian-packages.txt).
"""

import argparse
import base64
import os
import pathlib
import random
import secrets
import subprocess
import sys
import tempfile

PACKAGE_SIZE = 384 * 1024


def run(cmd, **kw):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, cmd))} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


def make_certs(folder, days=3650, force=False):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    cert, key = folder / "ca.pem", folder / "key.pem"
    if not force and cert.is_file() and key.is_file():
        still_valid = subprocess.run(["openssl", "x509", "-checkend", "86400", "-noout", "-in", str(cert)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if still_valid:
            return cert, key
    tmp_cert, tmp_key = folder / "ca.pem.tmp", folder / "key.pem.tmp"
    run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-days", str(days), "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
         "-keyout", str(tmp_key), "-out", str(tmp_cert)])
    os.chmod(tmp_key, 0o600)
    os.replace(tmp_key, key)
    os.replace(tmp_cert, cert)
    return cert, key


def make_update_key(folder):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    pub, sec = folder / "dev.pub", folder / "dev.key"
    if not (pub.is_file() and sec.is_file()):
        run(["minisign", "-G", "-f", "-W", "-p", str(pub), "-s", str(sec)])
    return pub, sec, base64.b64encode(pub.read_bytes()).decode()


def make_code_signing(folder, days=3650):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    ca, p12, password = folder / "ca.pem", folder / "publisher.p12", folder / "password"
    if ca.is_file() and p12.is_file() and password.is_file():
        still_valid = subprocess.run(["openssl", "x509", "-checkend", "86400", "-noout", "-in", str(ca)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if still_valid:
            return ca, p12, password
    with tempfile.TemporaryDirectory(dir=folder) as scratch:  # the keys; only the PKCS#12 file keeps one
        t = pathlib.Path(scratch)
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", str(days),
             "-subj", "/CN=Tamo Test Code Signing CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout", t / "ca.key", "-out", t / "ca.pem"])
        run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Tamo Test Publisher/O=Tamo",
             "-keyout", t / "publisher.key", "-out", t / "publisher.csr"])
        (t / "ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                               "extendedKeyUsage=codeSigning\n")
        run(["openssl", "x509", "-req", "-in", t / "publisher.csr", "-CA", t / "ca.pem", "-CAkey", t / "ca.key",
             "-set_serial", "1", "-days", str(days), "-extfile", t / "ext", "-out", t / "publisher.pem"])
        (t / "password").write_text(secrets.token_urlsafe(18) + "\n")
        os.chmod(t / "password", 0o600)
        run(["openssl", "pkcs12", "-export", "-inkey", t / "publisher.key", "-in", t / "publisher.pem",
             "-certfile", t / "ca.pem", "-passout", f"file:{t / 'password'}", "-out", t / "publisher.p12"])
        os.chmod(t / "publisher.p12", 0o600)
        for name in ("password", "publisher.p12", "ca.pem"):  # the CA last: it marks the set complete
            os.replace(t / name, folder / name)
    return ca, p12, password


def key_id(pubkey_b64):
    """The 8 key-id bytes of a minisign public key given as base64 of its file."""
    text = base64.b64decode(pubkey_b64).decode()
    line = [l for l in text.splitlines() if l.strip()][1]
    raw = base64.b64decode(line)
    if len(raw) != 42 or raw[:2] != b"Ed":
        raise ValueError("not a minisign public key")
    return raw[2:10]


def bad_signature(pubkey_b64, file_name):
    """A well-formed signature that names the key but verifies nothing."""
    rng = random.Random(file_name)
    sig = b"ED" + key_id(pubkey_b64) + bytes(rng.randrange(256) for _ in range(64))
    global_sig = bytes(rng.randrange(256) for _ in range(64))
    return ("untrusted comment: signature that does not verify\n"
            f"{base64.b64encode(sig).decode()}\n"
            f"trusted comment: timestamp:0\tfile:{file_name}\n"
            f"{base64.b64encode(global_sig).decode()}\n")


def package_bytes(seed):
    return random.Random(seed).randbytes(PACKAGE_SIZE)


def make_site_data(folder, pubkey_b64, seckey=None):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    good = folder / "tamo-update.bin"
    good.write_bytes(package_bytes("tamo-update"))
    if seckey:
        run(["minisign", "-S", "-W", "-s", str(seckey), "-m", str(good), "-x", str(good) + ".minisig",
             "-t", "timestamp:0\tfile:tamo-update.bin\tversion:1.8.0"], input="")
    else:
        pathlib.Path(str(good) + ".minisig").write_text(bad_signature(pubkey_b64, good.name))
    bad = folder / "tamo-update-bad.bin"
    bad.write_bytes(package_bytes("tamo-update-bad"))
    pathlib.Path(str(bad) + ".minisig").write_text(bad_signature(pubkey_b64, bad.name))
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("certs")
    p.add_argument("dir")
    p.add_argument("--days", type=int, default=3650)
    p.add_argument("--force", action="store_true")
    p = sub.add_parser("update-key")
    p.add_argument("dir")
    p = sub.add_parser("site-data")
    p.add_argument("dir")
    p.add_argument("--pubkey", required=True)
    p.add_argument("--seckey")
    p = sub.add_parser("code-signing")
    p.add_argument("dir")
    p = sub.add_parser("all")
    p.add_argument("dir")
    args = parser.parse_args()

    try:
        if args.what == "certs":
            make_certs(args.dir, args.days, args.force)
        elif args.what == "update-key":
            print(make_update_key(args.dir)[2])
        elif args.what == "code-signing":
            make_code_signing(args.dir)
        elif args.what == "site-data":
            make_site_data(args.dir, args.pubkey, args.seckey)
        else:
            build = pathlib.Path(args.dir)
            make_certs(build / "test-certs")
            _, sec, pub_b64 = make_update_key(build / "update-key")
            make_site_data(build / "service-data", pub_b64, sec)
            print(pub_b64)
    except (RuntimeError, ValueError, OSError) as e:
        print(f"dev_material: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
