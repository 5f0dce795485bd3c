"""The release's apt repository: the Debian package in a pool, its index
(Packages, Packages.gz) and the signed Release (Release, InRelease,
Release.gpg), written with Debian's apt-ftparchive and gpg.

    <repository>/pool/main/t/tamo/tamo_<version>_<arch>.deb
    <repository>/dists/<suite>/Release, InRelease, Release.gpg
    <repository>/dists/<suite>/<component>/binary-<arch>/Packages, Packages.gz

The suite and component are the ones the package's own source entry names,
so the repository is always where the installed package looks. Every
package already in the pool stays listed, so a folder kept from release to
release offers each version.

The signing key is the release owner's and never the project's: a key file
(imported into a throwaway gpg home that is removed afterwards) or the id of
a key in the owner's own gpg home (GNUPGHOME). A passphrase is read from a
file and handed to gpg through a pipe, never on a command line.

Before anything is published the signatures are checked with gpgv against
the keyring the package installs, as apt will check them: a package whose
keyring does not hold the signing key would leave every user without
updates.
"""

import contextlib
import gzip
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

SOURCES = "etc/apt/sources.list.d/tamo.sources"
KEYRING = "usr/share/keyrings/tamo-archive-keyring.gpg"
SIGNED_BY = "/" + KEYRING


class Refused(Exception):
    """A reason not to publish, as the message the release owner reads."""


def _run(command, **kw):
    result = subprocess.run([str(c) for c in command], capture_output=True, **kw)
    if result.returncode != 0:
        error = result.stderr.decode("utf-8", "replace").strip()
        raise Refused(f"{pathlib.Path(str(command[0])).name} failed: {error}")
    return result.stdout


def _deb822(text):
    """The fields of a one-paragraph deb822 text (comments left out)."""
    fields, key = {}, None
    for line in text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        if line[0] in " \t" and key:
            fields[key] += " " + line.strip()
            continue
        key, _, value = line.partition(":")
        key = key.strip()
        fields[key] = value.strip()
    return fields


class Package:
    """What the repository needs to know of a .deb, read from the file."""

    def __init__(self, deb, scratch):
        self.path = pathlib.Path(deb)
        control = _deb822(_run(["dpkg-deb", "-f", self.path]).decode("utf-8"))
        self.name, self.version, self.arch = control.get("Package"), control.get("Version"), control.get("Architecture")
        root = pathlib.Path(scratch) / "deb"
        _run(["dpkg-deb", "-x", self.path, root])
        sources, keyring = root / SOURCES, root / KEYRING
        if not sources.is_file() or not keyring.is_file():
            raise Refused(f"{self.path.name} has no apt source entry: build it with TAMO_APT_KEYRING, "
                          "the repository's public key")
        entry = _deb822(sources.read_text(encoding="utf-8"))
        self.uri = entry.get("URIs", "")
        suites, components = entry.get("Suites", "").split(), entry.get("Components", "").split()
        if entry.get("Types") != "deb" or len(suites) != 1 or len(components) != 1 or not self.uri:
            raise Refused(f"{self.path.name}: its source entry names not one suite and one component")
        if entry.get("Signed-By") != SIGNED_BY:
            raise Refused(f"{self.path.name}: its source entry's Signed-By is not {SIGNED_BY}")
        self.suite, self.component = suites[0], components[0]
        for part in (self.suite, self.component):
            if not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._-]*", part):
                raise Refused(f"{self.path.name}: its source entry's suite or component {part!r} "
                              "is not a plain name")
        self.keyring = keyring

    def pool_name(self):
        # The file's name as Debian names it, whatever it was called here.
        version = self.version.split(":", 1)[-1]
        return pathlib.Path("pool", self.component, self.name[0], self.name,
                            f"{self.name}_{version}_{self.arch}.deb")


class Signer:
    """gpg signing with the release owner's key; a context manager that
    removes what it made (the throwaway home and its agent)."""

    def __init__(self, key_file=None, key_id=None, passphrase_file=None):
        if not key_file and not key_id:
            raise Refused("no apt signing key: set TAMO_APT_KEY (a secret key file) "
                          "or TAMO_APT_KEY_ID (a key in GNUPGHOME)")
        self.key_file, self.key_id = key_file, key_id
        self.passphrase = None
        if passphrase_file:
            # Only the first line: a file written with echo ends in a newline.
            self.passphrase = pathlib.Path(passphrase_file).read_bytes().split(b"\n")[0].rstrip(b"\r")
        self.home = None

    def __enter__(self):
        if shutil.which("gpg") is None or shutil.which("gpgv") is None:
            raise Refused("gpg is missing (scripts/install-deps.sh installs it)")
        if self.key_file:
            if not pathlib.Path(self.key_file).is_file():
                raise Refused(f"no apt signing key file {self.key_file}")
            self.home = pathlib.Path(tempfile.mkdtemp(prefix="tamo-apt-gpg-"))
            try:
                self._gpg(["--import", self.key_file])
                listed = self._gpg(["--list-secret-keys", "--with-colons"]).decode()
                fingerprints = [line.split(":")[9] for line in listed.splitlines() if line.startswith("fpr:")]
                if not fingerprints:
                    raise Refused(f"{self.key_file} holds no secret key")
                self.key_id = self.key_id or fingerprints[0]
            except BaseException:
                # __exit__ does not run when __enter__ fails: the imported
                # secret key must not stay behind.
                self.__exit__(None, None, None)
                raise
        return self

    def __exit__(self, *_exc):
        if self.home:
            subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=self._env(), capture_output=True)
            shutil.rmtree(self.home, ignore_errors=True)

    def _env(self):
        env = dict(os.environ)
        if self.home:
            env["GNUPGHOME"] = str(self.home)
        return env

    def _gpg(self, args):
        command = ["gpg", "--batch", "--yes", "--no-tty"]
        read_end = None
        if self.passphrase is not None:
            read_end, write_end = os.pipe()
            os.write(write_end, self.passphrase + b"\n")  # far below a pipe's buffer
            os.close(write_end)
            command += ["--pinentry-mode", "loopback", "--passphrase-fd", str(read_end)]
        try:
            return _run(command + [str(a) for a in args], env=self._env(),
                        pass_fds=(read_end,) if read_end is not None else ())
        finally:
            if read_end is not None:
                os.close(read_end)

    def check_against(self, keyring, scratch):
        """Refuses a key the package's keyring does not hold, before the
        repository changes."""
        probe = pathlib.Path(scratch) / "probe"
        probe.write_text("tamo apt repository\n")
        self._gpg(["--local-user", self.key_id, "--detach-sign", "--output", str(probe) + ".sig", probe])
        checked = subprocess.run(["gpgv", "--keyring", str(keyring), str(probe) + ".sig", str(probe)],
                                 capture_output=True)
        if checked.returncode != 0:
            raise Refused(f"the package's keyring ({KEYRING}) does not hold the apt signing key "
                          f"{self.key_id}: its users would refuse the repository")

    def sign(self, release):
        folder = release.parent
        common = ["--local-user", self.key_id, "--digest-algo", "SHA512"]
        self._gpg(common + ["--clearsign", "--output", folder / "InRelease", release])
        self._gpg(common + ["--armor", "--detach-sign", "--output", folder / "Release.gpg", release])


def _packages_indices(repository, component_dir):
    """Packages and Packages.gz of each architecture in the pool; gives the
    architectures."""
    # Run inside the repository: each Filename is then pool/..., relative
    # to the address the source entry names.
    index = _run(["apt-ftparchive", "packages", "pool"], cwd=repository).decode("utf-8")
    by_arch = {}
    for paragraph in index.strip("\n").split("\n\n"):
        arch = _deb822(paragraph).get("Architecture", "")
        by_arch.setdefault(arch, []).append(paragraph + "\n")
    for arch, paragraphs in by_arch.items():
        text = "\n".join(paragraphs).encode("utf-8")
        binary_dir = component_dir / f"binary-{arch}"
        binary_dir.mkdir(parents=True, exist_ok=True)
        (binary_dir / "Packages").write_bytes(text)
        (binary_dir / "Packages.gz").write_bytes(gzip.compress(text, compresslevel=9, mtime=0))
    return sorted(by_arch)


def write(repository, deb, dpkg_version, signer, scratch):
    """Adds the package to the repository at `repository` and signs it.
    Returns the address the package's source entry names."""
    if shutil.which("apt-ftparchive") is None:
        raise Refused("apt-ftparchive is missing (scripts/install-deps.sh installs apt-utils)")
    package = Package(deb, scratch)
    if package.name != "tamo" or package.version != dpkg_version:
        raise Refused(f"{package.path.name} is {package.name} {package.version}, not tamo {dpkg_version}")
    if not re.fullmatch(r"[a-z0-9][a-z0-9-]*", package.arch or ""):
        raise Refused(f"{package.path.name}: no valid architecture")

    signer.check_against(package.keyring, scratch)

    repository = pathlib.Path(repository)
    pooled = repository / package.pool_name()
    if pooled.is_file() and pooled.read_bytes() != package.path.read_bytes():
        # apt clients know the published file by its hash: another file of
        # the same version would fail their download.
        raise Refused(f"{pooled} already holds another build of {package.version}")
    pooled.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(package.path, pooled)

    suite = repository / "dists" / package.suite
    architectures = _packages_indices(repository, suite / package.component)
    for name in ("Release", "InRelease", "Release.gpg"):
        (suite / name).unlink(missing_ok=True)
    options = {"Origin": "Tamo", "Label": "Tamo", "Suite": package.suite, "Codename": package.suite,
               "Architectures": " ".join(architectures), "Components": package.component,
               "Description": "Tamo desktop application"}
    settings = [f"-oAPT::FTPArchive::Release::{k}={v}" for k, v in options.items()]
    release = _run(["apt-ftparchive", *settings, "release", suite])
    (suite / "Release").write_bytes(release)
    signer.sign(suite / "Release")

    # As apt will check it: gpgv with nothing but the package's keyring.
    _run(["gpgv", "--keyring", package.keyring, suite / "InRelease"])
    _run(["gpgv", "--keyring", package.keyring, suite / "Release.gpg", suite / "Release"])
    return package.uri
