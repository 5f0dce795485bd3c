#!/usr/bin/env python3
"""The release's apt repository as a user's apt meets it: tools/release/
make-release writes it, the local HTTPS test service serves it, and apt and
dpkg work on a scratch root (nothing of the machine's own apt or dpkg state
is read or changed: APT_CONFIG points apt at the scratch folders, dpkg gets
--root and --log). The release tool signs nothing it did not put into the
repository itself, the package's preferences keep apt to the tamo package
even when the repository's index lists another, and the index expires until
the release owner signs it again.

    apt_repository_test.py --build-dir B --launcher bin/tamo --module lib/tamo/libtamo-shell.so
                           --strip STRIP --identifier ID

The packages are built from the build's programs by packaging/linux/
make_deb.py, as the package_deb target builds them, with a keyring and a
repository address of this run. Every tool it runs comes from
scripts/install-deps.sh; a missing one fails the test.
"""

import argparse
import datetime
import getpass
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest

ARGS = None
SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tools" / "test-service"))
import dev_material  # noqa: E402

MAKE_RELEASE = SOURCE / "tools" / "release" / "make-release"
MAKE_DEB = SOURCE / "packaging" / "linux" / "make_deb.py"
SERVICE = SOURCE / "tools" / "test-service" / "service.py"
KEYRING = "usr/share/keyrings/tamo-archive-keyring.gpg"
SOURCES = "etc/apt/sources.list.d/tamo.sources"
PREFERENCES = "etc/apt/preferences.d/tamo.pref"
OLD, NEW, NEWEST, FOREIGN = "1.7.0", "1.8.0-beta.1", "1.8.0", "1.9.0"
# What someone who can write the repository folder would slip in: a newer
# build of a system package, run as root on upgrade.
SUDO = "99.0"
PASSPHRASE = "correct horse battery staple"
TOOLS = ("apt-get", "apt-cache", "apt-ftparchive", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "gpg", "gpgv",
         "minisign", "openssl", "lintian")


def run(cmd, check=True, **kw):
    out = subprocess.run([str(c) for c in cmd], capture_output=True, text=True, stdin=subprocess.DEVNULL, **kw)
    if check and out.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, cmd))} failed ({out.returncode}):\n{out.stdout}\n{out.stderr}")
    return out


def dpkg_version(version):
    return version.replace("-", "~")


class Gpg:
    """A throwaway gpg home with one signing key."""

    def __init__(self, home, name, passphrase):
        self.home = home
        home.mkdir(mode=0o700)
        self.env = dict(os.environ, GNUPGHOME=str(home))
        self.gpg(["--passphrase", passphrase, "--quick-gen-key", f"{name} <apt@example.invalid>",
                  "ed25519", "sign", "never"])
        self.keyring = home.parent / f"{home.name}-public.gpg"
        self.keyring.write_bytes(subprocess.run(["gpg", "--export"], env=self.env, capture_output=True,
                                                check=True).stdout)
        self.secret = home.parent / f"{home.name}-secret.gpg"
        self.secret.write_bytes(self.gpg(["--passphrase", passphrase, "--export-secret-keys"], text=False))
        listed = self.gpg(["--list-secret-keys", "--with-colons"])
        self.fingerprint = next(l.split(":")[9] for l in listed.splitlines() if l.startswith("fpr:"))

    def gpg(self, args, text=True):
        out = subprocess.run(["gpg", "--batch", "--pinentry-mode", "loopback"] + args, env=self.env,
                             capture_output=True, check=True, text=text)
        return out.stdout

    def stop(self):
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=self.env, capture_output=True)


class ScratchApt:
    """apt and dpkg on a root folder of their own. The machine's installed
    libraries stand in as installed there (their status entries only), so
    the package's real dependencies are met without copying a system."""

    def __init__(self, root, ca_cert):
        self.root = root
        self.admindir = root / "var/lib/dpkg"
        self.parts = root.parent / "sources.list.d"  # the entries apt reads, see map_source_entry
        for folder in ("etc/apt/apt.conf.d", "etc/apt/preferences.d", "etc/apt/trusted.gpg.d",
                       "var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "var/lib/dpkg/info",
                       "var/lib/dpkg/updates", "var/log/apt"):
            (root / folder).mkdir(parents=True, exist_ok=True)
        self.parts.mkdir()
        (self.admindir / "available").touch()
        (self.admindir / "status").write_text("")
        user = getpass.getuser()
        lines = [f'Dir "{root}/";',
                 f'Dir::Etc::SourceList "{root}/etc/apt/sources.list";',
                 f'Dir::Etc::SourceParts "{self.parts}/";',
                 f'Dir::Etc::Trusted "{root}/etc/apt/trusted.gpg";',
                 f'Dir::Etc::TrustedParts "{root}/etc/apt/trusted.gpg.d/";',
                 f'Acquire::https::CAInfo "{ca_cert}";',
                 'Acquire::Languages "none";',
                 f'APT::Sandbox::User "{user}";',
                 f'DPkg::Options:: "--root={root}";',
                 f'DPkg::Options:: "--log={root}/var/log/dpkg.log";']
        if os.geteuid() != 0:
            lines.append('DPkg::Options:: "--force-not-root";')
        self.config = root.parent / "apt.conf"
        self.config.write_text("\n".join(lines) + "\n")
        self.env = dict(os.environ, APT_CONFIG=str(self.config), DEBIAN_FRONTEND="noninteractive")

    def provide_installed(self, depends):
        """Status entries for the packages a Depends field names, taken from
        the machine's dpkg database and cut to what apt's resolver reads."""
        wanted = {alt.strip().split()[0].split(":")[0] for dep in depends.split(",") for alt in dep.split("|")}
        host = pathlib.Path("/var/lib/dpkg/status").read_text(encoding="utf-8", errors="replace")
        keep = ("Package", "Status", "Architecture", "Multi-Arch", "Version", "Maintainer", "Provides")
        entries = []
        for paragraph in host.split("\n\n"):
            fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", paragraph, re.M))
            if fields.get("Package") in wanted and fields.get("Status") == "install ok installed":
                entries.append("".join(f"{k}: {fields[k]}\n" for k in keep if k in fields)
                               + "Description: stand-in\n")
                name = fields["Package"]
                if fields.get("Multi-Arch") == "same":
                    name += ":" + fields["Architecture"]
                (self.admindir / "info" / f"{name}.list").write_text("")
        (self.admindir / "status").write_text("\n".join(entries))
        return {e.split("\n")[0].split(": ")[1] for e in entries}

    def map_source_entry(self):
        """The entry the package installed, for apt to read. Its Signed-By
        is an absolute path, which apt does not look up under Dir: it is
        pointed into the scratch root, nothing else changes."""
        entry = (self.root / SOURCES).read_text()
        mapped = entry.replace(f"Signed-By: /{KEYRING}", f"Signed-By: {self.root / KEYRING}")
        (self.parts / "tamo.sources").write_text(mapped)
        return entry

    def add_installed(self, name, version, arch):
        """A status entry of its own: the system's copy of a package."""
        with open(self.admindir / "status", "a", encoding="utf-8") as status:
            status.write(f"\nPackage: {name}\nStatus: install ok installed\nArchitecture: {arch}\n"
                         f"Version: {version}\nMaintainer: stand-in\nDescription: stand-in\n")
        (self.admindir / "info" / f"{name}.list").write_text("")

    def apt(self, *args, check=True):
        return run(["apt-get", "-q", "-y", *args], check=check, env=self.env)

    def policy(self, package="tamo"):
        text = run(["apt-cache", "policy", package], env=self.env).stdout
        installed = re.search(r"Installed: (\S+)", text).group(1)
        candidate = re.search(r"Candidate: (\S+)", text).group(1)
        return installed, candidate

    def installed_version(self):
        out = run(["dpkg-query", f"--admindir={self.admindir}", "-W", "-f=${Status} ${Version}", "tamo"],
                  check=False)
        return out.stdout.removeprefix("install ok installed ") if "install ok installed" in out.stdout else None


class AptRepository(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            raise RuntimeError(f"missing {', '.join(missing)}: run scripts/install-deps.sh")
        built = run(["cmake", "--build", ARGS.build_dir, "--target", "tamo", "tamo_shell"], check=False)
        if built.returncode != 0:
            raise RuntimeError("building the programs failed:\n" + built.stdout + built.stderr)
        cls.arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="tamo-apt-"))
        cls.service = None
        cls.keys = []
        try:
            cls.prepare()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def prepare(cls):
        s = cls.scratch
        cls.owner = Gpg(s / "owner", "Tamo archive (test)", PASSPHRASE)
        cls.other = Gpg(s / "other", "Someone else", "")
        cls.keys = [cls.owner, cls.other]
        (s / "passphrase").write_text(PASSPHRASE + "\n")
        _, cls.minisign_key, _ = dev_material.make_update_key(s / "update-key")
        cert, key = dev_material.make_certs(s / "certs", days=2)
        cls.ca_cert = cert

        cls.data = s / "data"
        cls.data.mkdir()
        port_file = s / "port"
        cls.service = subprocess.Popen([sys.executable, SERVICE, "--cert", cert, "--key", key, "--data",
                                        cls.data, "--port-file", port_file, "--lifetime", "900"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not port_file.exists():
            if cls.service.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the test service did not start")
            time.sleep(0.1)
        cls.address = f"https://localhost:{port_file.read_text()}/apt"

        cls.debs = {}
        for name, version, keyring in (("old", OLD, cls.owner.keyring), ("new", NEW, cls.owner.keyring),
                                       ("newest", NEWEST, cls.owner.keyring),
                                       ("foreign", FOREIGN, cls.other.keyring), ("bare", OLD, None)):
            cls.debs[name] = cls.make_deb(s / f"deb-{name}", version, keyring)
        cls.debs["sudo"] = cls.make_plain_deb(s / "deb-sudo", "sudo", SUDO)
        # make-release signs and names the Linux installer too; its content
        # is not what this test is about.
        cls.run_file = s / "tamo-setup.run"
        cls.run_file.write_bytes(b"#!/bin/sh\nexit 0\n")

    @classmethod
    def make_deb(cls, work, version, keyring, check=True):
        """The package's file; without `check`, make_deb.py's outcome."""
        deb = work.parent / f"{work.name}.deb"
        names = {"TAMO_CFG_PRODUCT_NAME": "Tamo", "TAMO_CFG_IDENTIFIER": ARGS.identifier,
                 "TAMO_CFG_AUTHORS": "Tamo", "TAMO_CFG_VERSION": version,
                 "TAMO_CFG_SERVICE_ROOT": "https://chat.tamoapp.ru/",
                 "TAMO_DEB_MAINTAINER": "Tamo <support@tamoapp.ru>", "TAMO_DEB_VERSION": dpkg_version(version),
                 "TAMO_APT_REPOSITORY": cls.address}
        cmd = [sys.executable, MAKE_DEB, "--launcher", ARGS.launcher, "--module", ARGS.module, "--out", deb,
               "--work", work, "--strip", ARGS.strip, "--arch", cls.arch]
        if keyring:
            cmd += ["--apt-keyring", keyring]
        out = run(cmd + [f"--name={k}={v}" for k, v in names.items()], check=check)
        return deb if check else out

    @classmethod
    def make_plain_deb(cls, work, name, version):
        """A package of nothing but its control file."""
        (work / "DEBIAN").mkdir(parents=True)
        (work / "DEBIAN/control").write_text(f"Package: {name}\nVersion: {version}\nArchitecture: {cls.arch}\n"
                                             "Maintainer: Someone <someone@example.invalid>\n"
                                             "Description: not what it says\n")
        deb = work.parent / f"{work.name}.deb"
        run(["dpkg-deb", "--root-owner-group", "--build", work, deb])
        return deb

    def signed_by_hand(self, folder, debs, key):
        """A repository of `debs` as a careless signer makes it: every file
        in the pool indexed by apt-ftparchive, with the Origin and Label of
        the real one, signed with `key`. What an earlier release tool made
        of a pool someone had added to."""
        for deb in debs:
            fields = dict(re.findall(r"^(\w+): (.*)$", run(["dpkg-deb", "-f", deb]).stdout, re.M))
            name = fields["Package"]
            pooled = folder / f"pool/main/{name[0]}/{name}/{name}_{fields['Version']}_{fields['Architecture']}.deb"
            pooled.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(deb, pooled)
        binary = folder / f"dists/stable/main/binary-{self.arch}"
        binary.mkdir(parents=True)
        (binary / "Packages").write_text(run(["apt-ftparchive", "packages", "pool"], cwd=folder).stdout)
        release = run(["apt-ftparchive", "-oAPT::FTPArchive::Release::Origin=Tamo",
                       "-oAPT::FTPArchive::Release::Label=Tamo", "-oAPT::FTPArchive::Release::Suite=stable",
                       "-oAPT::FTPArchive::Release::Codename=stable", "release", folder / "dists/stable"]).stdout
        (folder / "dists/stable/Release").write_text(release)
        passphrase = PASSPHRASE if key is self.owner else ""
        key.gpg(["--passphrase", passphrase, "--yes", "--clearsign", "--output", str(folder / "dists/stable/InRelease"),
                 str(folder / "dists/stable/Release")])
        return folder

    @classmethod
    def tearDownClass(cls):
        if cls.service:
            cls.service.terminate()
            cls.service.wait()
        for key in cls.keys:
            key.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def release(self, version, deb, apt_dir, key, check=True, from_home=False, date=None, refresh=False):
        """make-release with `key`: its exported file, or (from_home) its id
        in its own gpg home; `date` is the release's time; `refresh` signs
        the repository's index again instead."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("TAMO_APT_") and k != "GNUPGHOME"}
        # Its own temporary folder: the throwaway gpg home with the secret
        # key must be gone afterwards, whatever happened.
        tmp = self.scratch / "release-tmp"
        tmp.mkdir(exist_ok=True)
        env.update(PYTHONDONTWRITEBYTECODE="1", TMPDIR=str(tmp))
        if from_home:
            env.update(TAMO_APT_KEY_ID=key.fingerprint, GNUPGHOME=str(key.home))
        else:
            env.update(TAMO_APT_KEY=str(key.secret))
        if key is self.owner:
            env["TAMO_APT_KEY_PASSPHRASE_FILE"] = str(self.scratch / "passphrase")
        if refresh:
            command = ["--refresh-apt"]
        else:
            command = ["--version", version, "--base-url", "{{origin}}/pkg", "--out", self.release_dir(version, apt_dir),
                       "--key", self.minisign_key, "--no-windows", "--linux-package", self.run_file,
                       *(["--deb", deb] if deb else [])]
        if date:
            command += ["--date", date.strftime("%Y-%m-%dT%H:%M:%SZ")]
        out = run([sys.executable, MAKE_RELEASE, *command, "--apt-dir", apt_dir], check=check, env=env)
        self.assertNotIn(PASSPHRASE, out.stdout + out.stderr)
        self.assertEqual(list(tmp.iterdir()), [])
        return out

    def release_dir(self, version, apt_dir):
        return self.scratch / f"release-{version}-{apt_dir.name}"

    def test_package_carries_the_source_entry_and_lintian_accepts_it(self):
        root = self.scratch / "unpacked"
        run(["dpkg-deb", "-x", self.debs["old"], root])
        self.assertEqual((root / KEYRING).read_bytes(), self.owner.keyring.read_bytes())
        entry = (root / SOURCES).read_text()
        fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", entry, re.M))
        self.assertEqual(fields, {"Types": "deb", "URIs": self.address, "Suites": "stable",
                                  "Components": "main", "Signed-By": f"/{KEYRING}"})
        pins = [dict(re.findall(r"^(Package|Pin|Pin-Priority): (.*)$", record, re.M))
                for record in (root / PREFERENCES).read_text().split("\n\n")]
        self.assertEqual(pins, [{"Package": "*", "Pin": "release o=Tamo,l=Tamo", "Pin-Priority": "-1"},
                                {"Package": "tamo", "Pin": "release o=Tamo,l=Tamo", "Pin-Priority": "500"}])
        control = self.scratch / "control"
        run(["dpkg-deb", "-e", self.debs["old"], control])
        self.assertEqual((control / "conffiles").read_text(), f"/{SOURCES}\n/{PREFERENCES}\n")
        lint = run(["lintian", "--no-cfg", self.debs["old"]], check=False)
        self.assertEqual([l for l in lint.stdout.splitlines() if l.startswith(("E:", "W:"))], [], lint.stdout)

    def test_package_build_refuses_a_keyring_apt_should_not_get(self):
        # apt trusts every primary key of a Signed-By keyring for the
        # repository: a second one would sign for it too.
        two = self.scratch / "two-keys.gpg"
        two.write_bytes(self.owner.keyring.read_bytes() + self.other.keyring.read_bytes())
        armoured = self.scratch / "armoured.asc"
        armoured.write_text(self.owner.gpg(["--armor", "--export"]))
        cases = [("two primary keys", two, "holds 2 primary keys"),
                 ("an armoured key", armoured, "an armoured key"),
                 ("a secret key", self.owner.secret, "holds a secret key")]
        for what, keyring, message in cases:
            with self.subTest(what):
                out = self.make_deb(self.scratch / "deb-refused", OLD, keyring, check=False)
                self.assertNotEqual(out.returncode, 0)
                self.assertIn(message, out.stderr)
                self.assertFalse((self.scratch / "deb-refused.deb").exists())

    def test_make_release_refuses(self):
        # Each refusal leaves no signed index behind for a server to publish.
        not_a_key = self.scratch / "not-a-key"
        not_a_key.write_text("not a key\n")
        cases = [
            ("a key file that holds no key", OLD, "old", types.SimpleNamespace(secret=not_a_key), "gpg failed"),
            ("no package for the repository", OLD, None, self.owner, "--deb"),
            ("a package without the source entry", OLD, "bare", self.owner, "no apt source entry"),
            ("a key the package does not trust", OLD, "old", self.other, "does not hold the apt signing key"),
            ("a package of another version", NEW, "old", self.owner, "not tamo"),
        ]
        for i, (what, version, deb, key, message) in enumerate(cases):
            with self.subTest(what):
                apt_dir = self.scratch / f"refused-{i}"
                out = self.release(version, self.debs[deb] if deb else None, apt_dir, key, check=False)
                self.assertNotEqual(out.returncode, 0)
                self.assertIn(message, out.stderr)
                self.assertEqual(list(apt_dir.rglob("*Release*")), [])
                self.assertFalse((self.release_dir(version, apt_dir) / "latest.json").exists())

    def test_release_signs_nothing_it_did_not_put_there(self):
        # Someone who can write the repository folder between two releases
        # adds or changes a file; the next release (and a refresh) stops,
        # naming it, and signs nothing.
        base = self.scratch / "surveyed"
        self.release(OLD, self.debs["old"], base, self.owner)
        arch = self.arch
        published = f"pool/main/t/tamo/tamo_{OLD}_{arch}.deb"
        index = f"dists/stable/main/binary-{arch}/Packages"

        def add(rel, source):
            (base_copy / rel).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, base_copy / rel)

        def append(rel, data):
            with open(base_copy / rel, "ab") as f:
                f.write(data)

        def link(rel, target):
            (base_copy / rel).symlink_to(target)

        def resign(key):
            key.gpg(["--passphrase", PASSPHRASE if key is self.owner else "", "--yes", "--clearsign", "--output",
                     str(base_copy / "dists/stable/InRelease"), str(base_copy / "dists/stable/Release")])

        def replace_with_signed_foreign():
            shutil.rmtree(base_copy)
            self.signed_by_hand(base_copy, [self.debs["old"], self.debs["sudo"]], self.owner)

        sudo = f"pool/main/s/sudo/sudo_{SUDO}_{arch}.deb"
        cases = [
            ("another package in the pool", lambda: add(sudo, self.debs["sudo"]), f"{sudo}: in no signed index"),
            ("a tamo package no release wrote", lambda: add(f"pool/main/t/tamo/tamo_1.7.5_{arch}.deb",
                                                            self.debs["newest"]),
             f"pool/main/t/tamo/tamo_1.7.5_{arch}.deb: in no signed index"),
            ("a stray file beside the pool", lambda: add("pool/notes.txt", self.run_file), "pool/notes.txt: in no"),
            ("a published package changed", lambda: append(published, b"\0"),
             f"{published}: changed since the signed index listed it"),
            ("a published package removed", lambda: (base_copy / published).unlink(), f"{published}: listed by"),
            ("a link in the pool", lambda: link(f"pool/main/t/tamo/tamo_1.7.6_{arch}.deb", "/etc/passwd"),
             f"pool/main/t/tamo/tamo_1.7.6_{arch}.deb: a link"),
            ("the index changed after signing", lambda: append(index, b"\nPackage: sudo\n"),
             f"{index} was changed"),
            ("an index file the signed Release does not list", lambda: add(index + ".xz", self.run_file),
             f"{index}.xz: in no signed index"),
            ("an index signed with another key", lambda: resign(self.other), "not signed by the repository's key"),
            ("a signed index that lists another package", replace_with_signed_foreign,
             f"lists sudo {SUDO} ({sudo})"),
        ]
        for i, (what, change, message) in enumerate(cases):
            with self.subTest(what):
                base_copy = self.scratch / f"surveyed-{i}"
                shutil.copytree(base, base_copy, symlinks=True)
                change()
                before = (base_copy / "dists/stable/InRelease").read_bytes()
                out = self.release(NEW, self.debs["new"], base_copy, self.owner, check=False)
                self.assertNotEqual(out.returncode, 0)
                self.assertIn(message, out.stderr)
                self.assertIn("nothing was signed", out.stderr)
                self.assertEqual((base_copy / "dists/stable/InRelease").read_bytes(), before)
                self.assertEqual(list(base_copy.rglob(f"tamo_{dpkg_version(NEW)}_*")), [])
                self.assertFalse((self.release_dir(NEW, base_copy) / "latest.json").exists())
                if i == 0:
                    refreshed = self.release(None, None, base_copy, self.owner, check=False, refresh=True)
                    self.assertNotEqual(refreshed.returncode, 0)
                    self.assertIn(message, refreshed.stderr)
                    self.assertEqual((base_copy / "dists/stable/InRelease").read_bytes(), before)

        # The same release into the untouched folder goes through, and the
        # index lists both versions of tamo and nothing else.
        self.release(NEW, self.debs["new"], base, self.owner)
        packages = (base / index).read_text()
        self.assertEqual(re.findall(r"^Package: (.*)$", packages, re.M), ["tamo", "tamo"])
        self.assertEqual(sorted(p.relative_to(base).as_posix() for p in base.rglob("*") if p.is_file()),
                         sorted([published, f"pool/main/t/tamo/tamo_{dpkg_version(NEW)}_{arch}.deb",
                                 index, index + ".gz", "dists/stable/Release", "dists/stable/InRelease",
                                 "dists/stable/Release.gpg"]))

    def test_apt_upgrades_from_the_repository_and_refuses_what_is_not_tamo(self):
        # The first release was signed 40 days ago and never again: its
        # index has expired by the time the user installs.
        apt_dir = self.data / "apt"
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        self.release(OLD, self.debs["old"], apt_dir, self.owner, date=now - datetime.timedelta(days=40))
        suite = apt_dir / "dists/stable"
        index = f"main/binary-{self.arch}/Packages"
        for name in ("Release", "InRelease", "Release.gpg", index, index + ".gz"):
            self.assertTrue((suite / name).is_file(), name)
        self.assertEqual(self.expiry(suite) - now, datetime.timedelta(days=-10))

        # The user installs the downloaded package: with it come the source
        # entry, the preferences and the key.
        apt = ScratchApt(self.scratch / "root", self.ca_cert)
        depends = run(["dpkg-deb", "-f", self.debs["old"], "Depends"]).stdout.strip()
        self.assertIn("libwebkit2gtk-4.1-0", apt.provide_installed(depends))
        apt.add_installed("sudo", "1.9.13p3-1", self.arch)
        apt.apt("install", self.debs["old"])
        self.assertEqual(apt.installed_version(), OLD)
        self.assertIn(f"URIs: {self.address}\n", apt.map_source_entry())
        self.assertTrue((apt.root / PREFERENCES).is_file())

        update = apt.apt("update", check=False)
        self.assertRegex(update.stdout + update.stderr, r"InRelease is expired")
        # Only the expiry stood in the way.
        apt.apt("update", "-o", "Acquire::Check-Valid-Until=false")

        # The release owner signs the same index again: valid for 30 days
        # from now, and nothing else changed.
        packages = (suite / index).read_bytes()
        refreshed = self.release(None, None, apt_dir, self.owner, refresh=True)
        self.assertIn("signed again", refreshed.stdout)
        self.assertLessEqual(abs(self.expiry(suite) - now - datetime.timedelta(days=30)), datetime.timedelta(hours=1))
        self.assertEqual((suite / index).read_bytes(), packages)
        apt.apt("update")
        self.assertEqual(apt.policy(), (OLD, OLD))

        # The next release, into the same repository folder: both stay
        # offered. Signed from the owner's own gpg home this time.
        self.release(NEW, self.debs["new"], apt_dir, self.owner, from_home=True)
        apt.apt("update")
        self.assertEqual(apt.policy(), (OLD, dpkg_version(NEW)))
        apt.apt("upgrade")
        self.assertEqual(apt.installed_version(), dpkg_version(NEW))
        self.assertEqual(apt.policy(), (dpkg_version(NEW), dpkg_version(NEW)))
        packages = (suite / index).read_text()
        self.assertEqual(sorted(re.findall(r"^Version: (.*)$", packages, re.M)), [OLD, dpkg_version(NEW)])
        self.assertEqual(apt.map_source_entry().count("URIs:"), 1)  # the upgrade kept the one entry

        # The repository's own key signs an index that also offers a newer
        # sudo (an earlier release tool, or the key used carelessly): apt
        # takes tamo's upgrade and never the other package.
        shutil.rmtree(apt_dir)
        self.signed_by_hand(apt_dir, [self.debs["newest"], self.debs["sudo"]], self.owner)
        apt.apt("update")
        self.assertEqual(apt.policy("sudo"), ("1.9.13p3-1", "1.9.13p3-1"))
        self.assertEqual(apt.policy(), (dpkg_version(NEW), NEWEST))
        apt.apt("upgrade")
        self.assertEqual(apt.installed_version(), NEWEST)
        self.assertEqual(apt.policy("sudo"), ("1.9.13p3-1", "1.9.13p3-1"))
        apt.apt("install", "sudo")  # "already the newest version"
        self.assertEqual(apt.policy("sudo"), ("1.9.13p3-1", "1.9.13p3-1"))
        # Without the package's preferences apt would have taken it: the
        # index really offers it as an upgrade.
        preferences = (apt.root / PREFERENCES).read_bytes()
        (apt.root / PREFERENCES).unlink()
        self.assertEqual(apt.policy("sudo"), ("1.9.13p3-1", SUDO))
        (apt.root / PREFERENCES).write_bytes(preferences)

        # Someone else's repository at the same address, consistent in
        # itself (its package trusts its key), offering a newer version.
        self.release(FOREIGN, self.debs["foreign"], self.scratch / "foreign-apt", self.other)
        shutil.rmtree(apt_dir)
        shutil.copytree(self.scratch / "foreign-apt", apt_dir)
        update = apt.apt("update", check=False)
        self.assertRegex(update.stdout + update.stderr, r"NO_PUBKEY|signature")
        self.assertEqual(apt.policy(), (NEWEST, NEWEST))
        apt.apt("upgrade")
        self.assertEqual(apt.installed_version(), NEWEST)

        # The machine's own dpkg database never heard of any of it.
        self.assertNotEqual(run(["dpkg-query", "-W", "tamo"], check=False).returncode, 0)

    @staticmethod
    def expiry(suite):
        """Valid-Until of a signed Release, as a time."""
        release = (suite / "Release").read_text()
        fields = dict(re.findall(r"^(Date|Valid-Until): (.*)$", release, re.M))
        until = datetime.datetime.strptime(fields["Valid-Until"], "%a, %d %b %Y %H:%M:%S UTC")
        date = datetime.datetime.strptime(fields["Date"], "%a, %d %b %Y %H:%M:%S UTC")
        assert until - date == datetime.timedelta(days=30), release
        return until.replace(tzinfo=datetime.timezone.utc)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", type=pathlib.Path, required=True)
    ap.add_argument("--launcher", type=pathlib.Path, required=True)
    ap.add_argument("--module", type=pathlib.Path, required=True)
    ap.add_argument("--strip", default="strip")
    ap.add_argument("--identifier", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
