#!/usr/bin/env python3
"""Builds the Debian package from a build folder and checks what a user
would get from it.

    check_deb.py --build-dir <build> --deb <file.deb> --identifier <id>

Every tool it runs (dpkg-deb, lintian, appstreamcli, desktop-file-validate,
readelf) is installed by scripts/install-deps.sh; a missing one fails the
test.
"""

import argparse
import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ARGS = None
ELF_FILES = ("usr/bin/tamo", "usr/lib/tamo/libtamo-shell.so")


def run(*cmd, **kw):
    return subprocess.run(list(cmd), capture_output=True, text=True, **kw)


class DebPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("dpkg-deb", "lintian", "appstreamcli", "desktop-file-validate", "readelf"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is missing: run scripts/install-deps.sh")
        built = run("cmake", "--build", str(ARGS.build_dir), "--target", "package_deb")
        if built.returncode != 0:
            raise RuntimeError("building package_deb failed:\n" + built.stdout + built.stderr)
        cls.scratch = Path(tempfile.mkdtemp(prefix="tamo-deb-"))
        cls.root = cls.scratch / "root"
        subprocess.run(["dpkg-deb", "-x", str(ARGS.deb), str(cls.root)], check=True)
        cls.control = run("dpkg-deb", "-f", str(ARGS.deb)).stdout
        listing = run("dpkg-deb", "-c", str(ARGS.deb)).stdout.splitlines()
        cls.files = sorted(line.split()[-1].removeprefix(".") for line in listing if not line.startswith("d"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        m = re.search(rf"^{name}: (.*)$", self.control, re.M)
        self.assertIsNotNone(m, f"no {name} field in:\n{self.control}")
        return m.group(1)

    def test_files_are_exactly_the_installed_layout(self):
        ident = ARGS.identifier
        expected = [
            "/usr/bin/tamo",
            "/usr/lib/tamo/libtamo-shell.so",
            f"/usr/share/applications/{ident}.desktop",
            f"/usr/share/metainfo/{ident}.metainfo.xml",
            "/usr/share/man/man1/tamo.1.gz",
            "/usr/share/doc/tamo/copyright",
            "/usr/share/doc/tamo/changelog.gz",
        ] + [f"/usr/share/icons/hicolor/{s}x{s}/apps/{ident}.png" for s in (16, 32, 48, 64, 128, 256)]
        if ARGS.apt_keyring:
            expected += ["/etc/apt/sources.list.d/tamo.sources", "/etc/apt/preferences.d/tamo.pref",
                         "/usr/share/keyrings/tamo-archive-keyring.gpg", "/usr/share/lintian/overrides/tamo"]
        self.assertEqual(self.files, sorted(expected))

    def test_apt_source_entry_names_the_configured_repository_and_key(self):
        # Built with the repository's key, the package points apt at the
        # build's repository address and ships exactly that key.
        if not ARGS.apt_keyring:
            self.assertFalse((self.root / "etc/apt").exists())
            return
        keyring = self.root / "usr/share/keyrings/tamo-archive-keyring.gpg"
        self.assertEqual(keyring.read_bytes(), Path(ARGS.apt_keyring).read_bytes())
        entry = (self.root / "etc/apt/sources.list.d/tamo.sources").read_text()
        self.assertIn(f"\nURIs: {ARGS.apt_repository}\n", entry)
        self.assertIn("\nSigned-By: /usr/share/keyrings/tamo-archive-keyring.gpg\n", entry)

    def test_nothing_names_the_build_or_source_folder(self):
        # A path baked into a file (a test certificate, a module path, an
        # RPATH) would work here and nowhere else.
        folders = {str(ARGS.build_dir.resolve()).encode(), str(ARGS.source_dir.resolve()).encode()}
        for path in self.root.rglob("*"):
            if path.is_file():
                data = path.read_bytes()
                for folder in folders:
                    self.assertNotIn(folder, data, f"{path.relative_to(self.root)} names {folder.decode()}")

    def test_programs_are_stripped_and_carry_no_search_path(self):
        for rel in ELF_FILES:
            with self.subTest(rel):
                sections = run("readelf", "-S", "-W", str(self.root / rel)).stdout
                self.assertNotRegex(sections, r"\.(symtab|debug_info)\b")
                dynamic = run("readelf", "-d", "-W", str(self.root / rel)).stdout
                self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")

    def test_recommends_the_spelling_dictionaries(self):
        recommends = {d.strip().split()[0] for d in self.field("Recommends").split(",")}
        self.assertEqual(recommends, {"hunspell-ru", "hunspell-en-us"})

    def test_depends_names_the_package_of_every_library_linked(self):
        depends = {d.strip().split()[0] for d in self.field("Depends").split(",")}
        self.assertIn("libwebkit2gtk-4.1-0", depends)
        # Each library the programs need must come from a package listed:
        # a hand-kept list would miss one as the shell grows.
        known = {}
        for line in run("ldconfig", "-p").stdout.splitlines()[1:]:
            m = re.match(r"\s*(\S+) \(libc6,x86-64[^)]*\) => (\S+)", line)
            if m:
                known.setdefault(m.group(1), m.group(2))
        for rel in ELF_FILES:
            needed = re.findall(r"\(NEEDED\).*\[(.+)\]", run("readelf", "-d", str(self.root / rel)).stdout)
            self.assertTrue(needed)
            for soname in needed:
                with self.subTest(rel=rel, soname=soname):
                    self.assertIn(soname, known)
                    owner = run("dpkg", "-S", os.path.realpath(known[soname]))
                    if owner.returncode != 0:  # /lib -> /usr/lib: dpkg knows one spelling
                        owner = run("dpkg", "-S", known[soname])
                    self.assertEqual(owner.returncode, 0, owner.stderr)
                    package = owner.stdout.split(":")[0]
                    self.assertIn(package, depends)

    def test_desktop_entry_opens_tamo_links_and_matches_the_window(self):
        path = self.root / f"usr/share/applications/{ARGS.identifier}.desktop"
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        keys = entry["Desktop Entry"]
        self.assertIn("x-scheme-handler/tamo", keys["MimeType"].split(";"))
        self.assertEqual(keys["Exec"], "tamo %u")
        # The shell names its program (g_set_prgname) after the identifier:
        # that is the window's class instance and its Wayland app id.
        self.assertEqual(keys["StartupWMClass"], ARGS.identifier)
        # Launchers give a start that announces itself an activation token:
        # without one a Wayland compositor leaves the window behind.
        self.assertEqual(keys["StartupNotify"], "true")
        icon = keys["Icon"]
        self.assertTrue(list(self.root.glob(f"usr/share/icons/hicolor/*/apps/{icon}.png")), icon)
        checked = run("desktop-file-validate", str(path))
        self.assertEqual(checked.stdout + checked.stderr, "")
        self.assertEqual(checked.returncode, 0)

    def test_metainfo_is_valid_and_launches_the_desktop_entry(self):
        path = self.root / f"usr/share/metainfo/{ARGS.identifier}.metainfo.xml"
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic", str(path))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn(f'<launchable type="desktop-id">{ARGS.identifier}.desktop</launchable>', path.read_text())

    def test_lintian_finds_no_error(self):
        out = run("lintian", "--no-cfg", str(ARGS.deb))
        print(out.stdout, end="")
        errors = [line for line in out.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])

    def test_installed_launcher_loads_the_installed_shell(self):
        # No display: the shell module loads, runs and stops with its
        # display error, which only the module prints. The loader's log
        # says which module file it was.
        home = self.scratch / "home"
        runtime = self.scratch / "runtime"
        for d in (home, runtime):
            d.mkdir(mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_DATA_HOME=str(home / "data"), LD_DEBUG="files",
                   LD_DEBUG_OUTPUT=str(self.scratch / "ld"))
        started = run(str(self.root / "usr/bin/tamo"), env=env, timeout=60)
        self.assertNotIn("cannot load the shell", started.stderr)
        self.assertIn("cannot open the display", started.stderr)
        self.assertNotEqual(started.returncode, 0)
        log = "".join(p.read_text(errors="replace") for p in self.scratch.glob("ld.*"))
        loaded = set(re.findall(r"file=(\S*libtamo-shell\.so)", log))
        self.assertEqual({os.path.realpath(p) for p in loaded},
                         {os.path.realpath(self.root / "usr/lib/tamo/libtamo-shell.so")})


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", type=Path, required=True)
    ap.add_argument("--source-dir", type=Path, required=True)
    ap.add_argument("--deb", type=Path, required=True)
    ap.add_argument("--identifier", required=True)
    ap.add_argument("--apt-keyring", default="")
    ap.add_argument("--apt-repository", default="")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
