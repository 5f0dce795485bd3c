"""The release's apt repository: the Debian package in a pool, its index
(Packages, Packages.gz) and the signed Release (Release, InRelease,
Release.gpg), written with Debian's apt-ftparchive and gpg.

    <repository>/pool/main/t/tamo/tamo_<version>_<arch>.deb
    <repository>/dists/<suite>/Release, InRelease, Release.gpg
    <repository>/dists/<suite>/<component>/binary-<arch>/Packages, Packages.gz

The suite and component are the ones the package's own source entry names,
so the repository is always where the installed package looks. A folder
kept from release to release offers each version.

The repository offers tamo and nothing else, and signs only what this tool
put there. Anyone who can write the folder between two releases (a build
runner, the publishing host) could otherwise get a package of theirs signed
by the next release. So the previous signed index is the record of what the
tool wrote: its signature is checked with gpgv against the key the package
trusts, each index file against the hash the signed Release gives, and
each pool file against the hash the index gives. Anything else in the
folder (another package, a file no release listed, a changed file, a link)
stops the release, naming it, before anything is signed; the new index is
the verified entries and the one new package, never a scan of the pool.

The Release carries Valid-Until, VALID_FOR after its Date: apt refuses an
index older than that, so a frozen mirror (or someone replaying an old
index) holds users on an old version for at most that long. The release
owner re-signs the same index before then (`refresh`, make-release
--refresh-apt).

The signing key is the release owner's and never the project's: a key file
(imported into a throwaway gpg home that is removed afterwards) or the id of
a key in the owner's own gpg home (GNUPGHOME). A passphrase is read from a
file and handed to gpg through a pipe, never on a command line.

Before anything is published the signatures are checked with gpgv against
the keyring the package installs, as apt will check them: a package whose
keyring does not hold the signing key would leave every user without
updates.
"""

import datetime
import gzip
import hashlib
import os
import pathlib
import re
import shutil
import stat
import subprocess
import tempfile

SOURCES = "etc/apt/sources.list.d/tamo.sources"
PREFERENCES = "etc/apt/preferences.d/tamo.pref"
KEYRING = "usr/share/keyrings/tamo-archive-keyring.gpg"
SIGNED_BY = "/" + KEYRING
# The Release file's Origin and Label: the package's preferences entry pins
# the repository by them (packaging/linux/make_deb.py).
ORIGIN = "Tamo"
LABEL = "Tamo"
# A month: a release owner who re-signs every three weeks (or releases
# within them) keeps a week in hand before users' apt refuses the index,
# and a frozen mirror cannot hold anyone back for longer than that month.
VALID_FOR = datetime.timedelta(days=30)
# What this tool writes in dists/<suite>, besides the index files the
# signed Release lists.
SIGNATURE_FILES = ("Release", "InRelease", "Release.gpg")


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
        primaries = _primary_keys(keyring, scratch)
        if primaries != 1:
            raise Refused(f"{self.path.name}: its keyring ({KEYRING}) holds {primaries} primary keys; "
                          "apt would trust each of them for the repository")
        _check_preferences(self.path.name, root / PREFERENCES)

    def pool_name(self):
        return pool_name(self.name, self.version, self.arch, self.component)


def pool_name(name, version, arch, component):
    """A package file's place in the pool, as Debian names it."""
    version = version.split(":", 1)[-1]
    return pathlib.PurePosixPath("pool", component, name[0], name, f"{name}_{version}_{arch}.deb")


def _primary_keys(keyring, scratch):
    home = pathlib.Path(tempfile.mkdtemp(prefix="gpg-", dir=scratch))
    listed = _run(["gpg", "--homedir", home, "--batch", "--no-tty", "--with-colons", "--show-keys", keyring])
    subprocess.run(["gpgconf", "--homedir", str(home), "--kill", "all"], capture_output=True)
    return sum(line.startswith("pub:") for line in listed.decode("utf-8", "replace").splitlines())


def _check_preferences(name, path):
    """The package's apt preferences must pin this repository, by the
    Origin and Label its Release carries, to the tamo package: without that
    apt would take any package the repository's index lists."""
    pins = {}
    if path.is_file():
        for paragraph in path.read_text(encoding="utf-8").split("\n\n"):
            fields = _deb822(paragraph)
            pins[(fields.get("Package"), fields.get("Pin"))] = fields.get("Pin-Priority", "")
    pin = f"release o={ORIGIN},l={LABEL}"
    everything, tamo = pins.get(("*", pin), ""), pins.get(("tamo", pin), "")
    if not (re.fullmatch(r"-\d+", everything) and re.fullmatch(r"[1-9]\d*", tamo)):
        raise Refused(f"{name}: its apt preferences (/{PREFERENCES}) do not limit the repository "
                      f"(Pin: {pin}) to the tamo package")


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

    def public_keyring(self, scratch):
        """The signing key's public half, as a keyring for gpgv."""
        keyring = pathlib.Path(scratch) / "signing-key.gpg"
        keyring.write_bytes(self._gpg(["--export", self.key_id]))
        if not keyring.stat().st_size:
            raise Refused(f"gpg has no public key {self.key_id}")
        return keyring

    def sign(self, release):
        folder = release.parent
        common = ["--local-user", self.key_id, "--digest-algo", "SHA512"]
        self._gpg(common + ["--clearsign", "--output", folder / "InRelease", release])
        self._gpg(common + ["--armor", "--detach-sign", "--output", folder / "Release.gpg", release])



def _sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def _paragraphs(text):
    return [p.strip("\n") for p in text.split("\n\n") if p.strip()]


def _apt_date(when):
    # The form of apt-ftparchive (RFC 2822 in UTC), with English names
    # whatever the locale.
    days = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
    months = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
    when = when.astimezone(datetime.timezone.utc)
    return (f"{days[when.weekday()]}, {when.day:02d} {months[when.month - 1]} {when.year} "
            f"{when:%H:%M:%S} UTC")


class _Index:
    """The entries of the repository's current signed index, each checked:
    pool file name -> (architecture, its Packages paragraph, sha256, size).
    Empty for a repository not made yet."""

    def __init__(self):
        self.entries = {}
        self.index_files = set()  # dists/<suite>/... that the signed Release lists


def _verified_index(repository, suite, component, keyring, scratch):
    """The current index, read only through what gpgv says the key signed."""
    index = _Index()
    in_release = repository / "dists" / suite / "InRelease"
    if not in_release.exists() and not in_release.is_symlink():
        return index  # a new repository: the survey refuses anything already there
    if in_release.is_symlink() or not in_release.is_file():
        raise Refused(f"dists/{suite}/InRelease is not a plain file")
    # gpgv's output, not the file: text outside the signed part must not count.
    signed = pathlib.Path(scratch) / "verified-Release"
    checked = subprocess.run(["gpgv", "--keyring", str(keyring), "--output", str(signed), str(in_release)],
                             capture_output=True)
    if checked.returncode != 0:
        raise Refused(f"dists/{suite}/InRelease is not signed by the repository's key, so nothing in the "
                      f"repository can be told apart from what someone else put there; nothing was signed "
                      f"(gpgv: {checked.stderr.decode('utf-8', 'replace').strip()})")
    release = signed.read_text(encoding="utf-8")
    fields = _deb822(release.split("\nSHA256:")[0])
    if fields.get("Components", component) != component:
        raise Refused(f"dists/{suite} holds component {fields.get('Components')}, "
                      f"and the package's source entry names {component}")
    listed = re.search(r"^SHA256:\n((?: .*\n?)*)", release, re.M)
    for line in (listed.group(1).splitlines() if listed else []):
        digest, size, name = line.split()
        if not re.fullmatch(rf"{re.escape(component)}/binary-[a-z0-9-]+/Packages(\.gz)?", name):
            raise Refused(f"the signed index of dists/{suite} lists {name}, which this tool never writes")
        path = repository / "dists" / suite / name
        if path.is_symlink() or not path.is_file() or path.stat().st_size != int(size) or _sha256(path) != digest:
            raise Refused(f"dists/{suite}/{name} was changed (or removed) after it was signed; nothing was signed")
        index.index_files.add(f"dists/{suite}/{name}")
    for name in sorted(index.index_files):
        if not name.endswith("/Packages"):
            continue
        arch = name.split("/")[-2].removeprefix("binary-")
        for paragraph in _paragraphs((repository / name).read_text(encoding="utf-8")):
            entry = _deb822(paragraph)
            package, version = entry.get("Package", ""), entry.get("Version", "")
            filename = entry.get("Filename", "")
            if package != "tamo":
                raise Refused(f"the signed index of dists/{suite} lists {package} {version} ({filename}): this "
                              f"repository offers tamo alone. Remove the package and its entry by hand, "
                              f"and find out who put it there; nothing was signed")
            if filename != str(pool_name(package, version, arch, component)) or entry.get("Architecture") != arch:
                raise Refused(f"the signed index of dists/{suite} lists tamo {version} as {filename!r}, "
                              "not where this tool puts it; nothing was signed")
            if not re.fullmatch(r"[0-9a-f]{64}", entry.get("SHA256", "")) or not entry.get("Size", "").isdigit():
                raise Refused(f"the signed index of dists/{suite} gives no SHA-256 for {filename}")
            index.entries[filename] = (arch, paragraph, entry["SHA256"], int(entry["Size"]))
    return index


def _survey(repository, suite, index, new=None):
    """Refuses anything in the repository folder this tool did not put
    there. What it did: the verified index's pool files, unchanged; the
    index files its signed Release lists and the Release signatures; and
    `new` (pool name, file), the package this release adds."""
    expected = set(index.index_files)
    if index.entries:
        expected |= {f"dists/{suite}/{name}" for name in SIGNATURE_FILES}
    problems = []
    for folder, folders, files in os.walk(repository):
        here = pathlib.Path(folder)
        for name in sorted(folders + files):
            path = here / name
            rel = path.relative_to(repository).as_posix()
            mode = path.lstat().st_mode
            if stat.S_ISDIR(mode):
                continue
            if not stat.S_ISREG(mode):
                problems.append(f"{rel}: a link or special file; the repository holds plain files only")
            elif new and rel == new[0]:
                # The package this release adds, or a copy a failed run left.
                if _sha256(path) != _sha256(new[1]):
                    problems.append(f"{rel}: not the package this release adds")
            elif rel in index.entries:
                _, _, digest, size = index.entries[rel]
                if path.stat().st_size != size or _sha256(path) != digest:
                    problems.append(f"{rel}: changed since the signed index listed it")
            elif rel not in expected:
                problems.append(f"{rel}: in no signed index of this repository (no release of this tool "
                                "wrote it)")
        # os.walk does not descend into linked folders: each was named above.
    for filename in sorted(index.entries):
        if not (repository / filename).exists():
            problems.append(f"{filename}: listed by the signed index, but missing")
    if problems:
        raise Refused(f"{repository} holds what this tool did not put there, so nothing was signed; remove "
                      "it (and find out who put it there) or restore the file:\n  " + "\n  ".join(problems))


def _new_paragraph(package, scratch):
    """The new package's Packages paragraph, as apt-ftparchive writes it
    for a pool holding that file alone."""
    stage = pathlib.Path(scratch) / "new-pool"
    staged = stage / package.pool_name()
    staged.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(package.path, staged)
    # Run inside the stage: the Filename is then pool/..., relative to the
    # address the source entry names.
    paragraphs = _paragraphs(_run(["apt-ftparchive", "packages", "pool"], cwd=stage).decode("utf-8"))
    if len(paragraphs) != 1:
        raise Refused(f"apt-ftparchive did not index {package.path.name}")
    return paragraphs[0]


def _replace(path, data):
    temporary = path.with_name(path.name + ".new")
    temporary.write_bytes(data)
    os.replace(temporary, path)


def _publish(repository, suite, component, entries, signer, keyring, now, scratch, new=None):
    """Writes and signs the index of `entries` (pool name -> (arch,
    paragraph)) in a scratch folder and checks it as apt will; then puts
    the new package into the pool and the index in place, the signed
    Release last."""
    stage = pathlib.Path(scratch) / "dists" / suite
    by_arch = {}
    for _, (arch, paragraph) in sorted(entries.items()):
        by_arch.setdefault(arch, []).append(paragraph + "\n")
    files = {}
    for arch, paragraphs in sorted(by_arch.items()):
        text = "\n".join(paragraphs).encode("utf-8")
        files[f"{component}/binary-{arch}/Packages"] = text
        files[f"{component}/binary-{arch}/Packages.gz"] = gzip.compress(text, compresslevel=9, mtime=0)
    # Written here rather than by apt-ftparchive, which would hash whatever
    # lies in the folder: the Release lists these files alone.
    release = [f"Origin: {ORIGIN}", f"Label: {LABEL}", f"Suite: {suite}", f"Codename: {suite}",
               f"Date: {_apt_date(now)}", f"Valid-Until: {_apt_date(now + VALID_FOR)}",
               f"Architectures: {' '.join(sorted(by_arch))}", f"Components: {component}",
               "Description: Tamo desktop application"]
    for title, algorithm in (("SHA256", hashlib.sha256), ("SHA512", hashlib.sha512)):
        release.append(f"{title}:")
        release += [f" {algorithm(data).hexdigest()} {len(data):16d} {name}" for name, data in sorted(files.items())]
    for name, data in files.items():
        (stage / name).parent.mkdir(parents=True, exist_ok=True)
        (stage / name).write_bytes(data)
    (stage / "Release").write_text("\n".join(release) + "\n", encoding="utf-8")
    signer.sign(stage / "Release")
    # As apt will check it: gpgv with nothing but the keyring users have.
    _run(["gpgv", "--keyring", keyring, stage / "InRelease"])
    _run(["gpgv", "--keyring", keyring, stage / "Release.gpg", stage / "Release"])

    if new:
        pooled = repository / new[0]
        pooled.parent.mkdir(parents=True, exist_ok=True)
        _replace(pooled, pathlib.Path(new[1]).read_bytes())
    suite_dir = repository / "dists" / suite
    for name in [*sorted(files), "Release", "Release.gpg", "InRelease"]:
        (suite_dir / name).parent.mkdir(parents=True, exist_ok=True)
        _replace(suite_dir / name, (stage / name).read_bytes())


def write(repository, deb, dpkg_version, signer, scratch, now):
    """Adds the package to the repository at `repository` and signs it as
    of `now` (an aware datetime). Returns the address the package's source
    entry names."""
    if shutil.which("apt-ftparchive") is None:
        raise Refused("apt-ftparchive is missing (scripts/install-deps.sh installs apt-utils)")
    package = Package(deb, scratch)
    if package.name != "tamo" or package.version != dpkg_version:
        raise Refused(f"{package.path.name} is {package.name} {package.version}, not tamo {dpkg_version}")
    if not re.fullmatch(r"[a-z0-9][a-z0-9-]*", package.arch or ""):
        raise Refused(f"{package.path.name}: no valid architecture")

    signer.check_against(package.keyring, scratch)

    repository = pathlib.Path(repository)
    index = _verified_index(repository, package.suite, package.component, package.keyring, scratch)
    pooled = str(package.pool_name())
    if pooled in index.entries and index.entries[pooled][2] != _sha256(package.path):
        # apt clients know the published file by its hash: another file of
        # the same version would fail their download.
        raise Refused(f"{repository / pooled} already holds another build of {package.version}")
    _survey(repository, package.suite, index, new=(pooled, package.path))

    entries = {name: (arch, paragraph) for name, (arch, paragraph, _, _) in index.entries.items()}
    entries[pooled] = (package.arch, _new_paragraph(package, scratch))
    _publish(repository, package.suite, package.component, entries, signer, package.keyring, now, scratch,
             new=(pooled, package.path))
    return package.uri


def refresh(repository, signer, scratch, now):
    """Signs the repository's current index again as of `now`, with a new
    Valid-Until; nothing else changes. The index must carry the signing
    key's signature, and the folder hold nothing else. Returns the suite."""
    repository = pathlib.Path(repository)
    dists = repository / "dists"
    suites = sorted(p.name for p in dists.iterdir()) if dists.is_dir() else []
    if len(suites) != 1:
        raise Refused(f"{repository} is not a repository this tool wrote (its dists/ holds "
                      f"{', '.join(suites) or 'nothing'}, not one suite)")
    suite = suites[0]
    keyring = signer.public_keyring(scratch)
    # The component as the unsigned Release names it: _verified_index then
    # holds the signed one to it.
    release = dists / suite / "Release"
    head = release.read_text(encoding="utf-8").split("\nSHA256:")[0] if release.is_file() else ""
    component = _deb822(head).get("Components", "")
    if not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._-]*", component):
        raise Refused(f"dists/{suite}/Release names no component")
    index = _verified_index(repository, suite, component, keyring, scratch)
    if not index.entries:
        raise Refused(f"{repository} has no signed index to refresh")
    _survey(repository, suite, index)
    entries = {name: (arch, paragraph) for name, (arch, paragraph, _, _) in index.entries.items()}
    _publish(repository, suite, component, entries, signer, keyring, now, scratch)
    return suite
