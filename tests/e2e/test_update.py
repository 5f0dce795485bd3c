"""The self-update on Linux, end to end: release A (older) and B of the shell
are built as .run installers around an update key made now, B is signed and
offered by the local service; A is installed into the temporary home and
started with a deep link; the page presses install; B replaces A and comes up
with the same deep link. A tampered B is refused first and changes nothing."""

import copy
import hashlib
import json
import os
import pathlib
import subprocess
import sys
import unittest

from harness import E2ETestCase, HarnessError, Shell, World, need_env, wait_for

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "test-service"))
import dev_material  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[2]
OLD, NEW = "1.7.10", "1.8.0"
DEEP_LINK = "tamo://chat/abc"

world = None
facts = {}


def run(cmd, **kw):
    done = subprocess.run([str(c) for c in cmd], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    if done.returncode != 0:
        raise HarnessError(f"{cmd[0]} failed:\n{done.stdout[-4000:]}")
    return done.stdout


def build_release(build_dir, version, pubkey, config):
    """One configuration folder for both versions: the second is a small
    rebuild of the configuration only."""
    env = dict(os.environ, CCACHE_BASEDIR=str(SOURCE), CCACHE_NOHASHDIR="1")
    run(["cmake", "--preset", "gtk-ci", "-S", SOURCE, "-B", build_dir, "-DTAMO_BUILD_TESTS=OFF",
         f"-DTAMO_VERSION={version}", f"-DTAMO_UPDATE_PUBKEY={pubkey}",
         f"-DTAMO_SERVICE_ORIGIN={config.origin}", f"-DTAMO_TEST_CA_CERT={config.ca_cert}"], env=env)
    run(["cmake", "--build", build_dir, "-j2", "--target", "package_run"], env=env)
    package = pathlib.Path(build_dir) / "packages" / f"tamo-{version}-x86_64-setup.run"
    kept = pathlib.Path(build_dir) / f"release-{version}.run"
    kept.write_bytes(package.read_bytes())
    kept.chmod(0o755)
    return kept


def shells_running(program):
    found = []
    for link in pathlib.Path("/proc").glob("[0-9]*/exe"):
        try:
            if os.readlink(link) == str(program):
                found.append(int(link.parent.name))
        except OSError:
            pass
    return found


def tree_digest(folder):
    h = hashlib.sha256()
    for path in sorted(p for p in pathlib.Path(folder).rglob("*") if p.is_file()):
        h.update(str(path.relative_to(folder)).encode() + b"\0" + path.read_bytes())
    return h.hexdigest()


def update_reports(since):
    return [r for r in world.service.reports("update", since)]


def setUpModule():
    global world
    world = World("update").start()
    E2ETestCase.world = world
    try:
        prepare()
        tampered()
        updated()
    except BaseException:
        print(world.logs(), file=sys.stderr)
        for pid in shells_running(facts.get("program", "")):
            os.kill(pid, 15)
        world.stop()
        raise


def prepare():
    config, work = world.config, world.work
    # A key of this run only: the builds trust it, make-release signs with it.
    pub, sec, pubkey = dev_material.make_update_key(work / "update-key")
    build_dir = pathlib.Path(need_env("TAMO_E2E_UPDATE_BUILD"))
    run_a = build_release(build_dir, OLD, pubkey, config)
    run_b = build_release(build_dir, NEW, pubkey, config)
    facts["lib_b"] = (build_dir / "packaging/linux/run-stage/lib/tamo/libtamo-shell.so").read_bytes()

    data = work / "service-data"
    run([sys.executable, SOURCE / "tools" / "release" / "make-release", "--version", NEW,
         "--base-url", "{{origin}}/pkg", "--out", data, "--key", sec, "--no-windows",
         "--linux-package", run_b, "--no-apt", "--json-name", "release-b.json"])
    release = json.loads((data / "release-b.json").read_text())
    # The tampered copy: one byte of the archive changed, the same signature.
    body = bytearray((data / f"tamo-{NEW}-x86_64-setup.run").read_bytes())
    body[-100] ^= 0xFF
    (data / "tampered.run").write_bytes(bytes(body))
    release["platforms"]["linux-x86_64"]["url"] = "{{origin}}/pkg/tampered.run"
    (data / "release-bad.json").write_text(json.dumps(release))

    env = dict(world.desktop.env)
    tmp = work / "tmp"
    tmp.mkdir()
    env["TMPDIR"] = str(tmp)  # the shell's update folder and makeself's unpacking go here
    facts.update(env=env, tmp=tmp)
    home = pathlib.Path(env["HOME"])
    out = run([run_a, "--quiet", "--nox11", "--", "--quiet"], env=env, cwd=work)
    facts["install_output"] = out
    prefix = pathlib.Path(env["XDG_DATA_HOME"]) / "tamo"
    facts.update(prefix=prefix, program=prefix / "bin" / "tamo", home=home)

    shell_config = copy.copy(config)
    shell_config.shell = facts["program"]
    since = world.service.last_seq()
    facts["shell_a"] = shell_a = Shell(shell_config, world.desktop, (DEEP_LINK,), name="shell-a", env=env)
    world.shells.append(shell_a)
    facts["a_load"] = world.service.wait_page_load(since, href=config.origin + "/?chat=abc")


def press_install(since):
    """The page presses install on its next load: a later start with the deep
    link makes the running shell load it again."""
    world.service.control(press="install")
    second = Shell(copy.copy(world.config), world.desktop, (DEEP_LINK,), name=f"second-{since}",
                   env=facts["env"])
    world.shells.append(second)
    second.wait(30)
    return world.service.wait_page_load(since, href=world.config.origin + "/?chat=abc")


def tampered():
    before = tree_digest(facts["prefix"])
    world.service.control(update="release", release="release-bad.json")
    since = world.service.last_seq()
    press_install(since)
    answer = wait_for(lambda: [r for r in update_reports(since) if r["event"] in ("resolved", "rejected")],
                      60, "the tampered install to answer")
    facts["bad_answer"] = answer[0]
    facts["bad_events"] = [r["payload"] for r in update_reports(since) if r["event"] == "progress"]
    facts["bad_unchanged"] = tree_digest(facts["prefix"]) == before
    facts["bad_a_running"] = facts["shell_a"].running()
    facts["bad_tmp"] = sorted(p.name for p in facts["tmp"].iterdir())


def updated():
    world.service.control(update="release", release="release-b.json")
    since = world.service.last_seq()
    press_install(since)
    facts["a_status"] = facts["shell_a"].wait(60)
    # B's page, loaded by the relaunch with the original deep link.
    facts["b_load"] = world.service.wait_page_load(since, timeout=90, href=world.config.origin + "/?chat=abc")
    facts["events"] = [r["payload"] for r in update_reports(since) if r["event"] == "progress"]
    facts["b_pids"] = wait_for(lambda: shells_running(facts["program"]), 30, "B to run")
    wait_for(lambda: not any(p.name.startswith("Tamo-") or p.name.startswith("selfgz")
                             for p in facts["tmp"].iterdir()), 30, "the update folder to go")
    facts["tmp_after"] = sorted(p.name for p in facts["tmp"].iterdir())
    facts["conf"] = (facts["prefix"] / "installer.conf").read_text()
    facts["lib_is_b"] = (facts["prefix"] / "lib/tamo/libtamo-shell.so").read_bytes() == facts["lib_b"]


def tearDownModule():
    for pid in shells_running(facts.get("program", "")):
        try:
            os.kill(pid, 15)
        except OSError:
            pass
    world.stop()


class SelfUpdate(E2ETestCase, unittest.TestCase):
    def test_installer_put_the_files_and_a_was_started_with_the_deep_link(self):
        prefix = facts["prefix"]
        for rel in ("bin/tamo", "lib/tamo/libtamo-shell.so", "uninstall.sh"):
            self.assertTrue((prefix / rel).is_file(), rel)
        self.assertEqual(facts["install_output"], "")  # --quiet
        entry = (pathlib.Path(facts["env"]["XDG_DATA_HOME"]) / "applications" / "ru.tamoapp.tamo.desktop").read_text()
        self.assertIn(f'Exec="{facts["program"]}" %u', entry)
        self.assertIn("MimeType=x-scheme-handler/tamo;", entry)
        self.assertEqual(facts["a_load"]["href"], world.config.origin + "/?chat=abc")

    def test_tampered_package_is_refused_and_nothing_changes(self):
        self.assertEqual(facts["bad_answer"]["event"], "rejected")
        self.assertEqual(facts["bad_answer"]["reason"], "The signature verification failed")
        # Each event's report is its own request, so they reach the service
        # in any order: compared sorted by running total.
        events = facts["bad_events"]
        self.assertEqual([e["event"] for e in events].count("finished"), 1)
        progress = sorted((e for e in events if e["event"] == "progress"), key=lambda e: e["downloaded"])
        self.assertEqual(len(progress) + 1, len(events))
        size = (world.work / "service-data" / "tampered.run").stat().st_size
        self.assertEqual(sum(e["chunkLength"] for e in progress), size)
        self.assertEqual(progress[-1]["downloaded"], size)
        self.assertEqual({e["contentLength"] for e in progress}, {size})
        self.assertTrue(facts["bad_unchanged"])
        self.assertTrue(facts["bad_a_running"])
        self.assertEqual(facts["bad_tmp"], [])

    def test_b_replaced_a_and_came_up_with_the_deep_link(self):
        self.assertEqual(facts["a_status"], 0)
        self.assertFalse(facts["shell_a"].running())
        # The shell ends right after starting the installer, and its web
        # process with it: the page's reports of the last events may never
        # leave it. The whole sequence is checked with the tampered package,
        # where the shell stays; here each report that got out is a distinct
        # running total within the package.
        size = (world.work / "service-data" / f"tamo-{NEW}-x86_64-setup.run").stat().st_size
        downloaded = [e["downloaded"] for e in facts["events"] if e["event"] == "progress"]
        self.assertEqual(len(set(downloaded)), len(downloaded))
        self.assertTrue(all(0 < d <= size for d in downloaded), downloaded)
        self.assertIn(f"VERSION='{NEW}'", facts["conf"])
        self.assertTrue(facts["lib_is_b"])
        self.assertEqual(facts["b_load"]["href"], world.config.origin + "/?chat=abc")
        self.assertEqual(len(facts["b_pids"]), 1)
        self.assertNotEqual(facts["b_pids"][0], facts["shell_a"].proc.pid)
        self.assertEqual(facts["tmp_after"], [])


if __name__ == "__main__":
    unittest.main()
