"""The window, the tray menu, deep links and later starts, with the real
shell on a virtual desktop. The tests of a class share one running shell and
run in the order of their names."""

import os
import sys
import time
import unittest

from harness import E2ETestCase, descendants, HarnessError, World, wait_for

MENU = ["Открыть Tamo", "Запускать при входе", "Выйти"]
# How long a start that must not navigate is watched for a page load.
QUIET_SECONDS = 2.0

world = None


def setUpModule():
    global world
    world = World("window").start()
    E2ETestCase.world = world


def tearDownModule():
    world.stop()



def namespace(pid, kind):
    return os.readlink(f"/proc/{pid}/ns/{kind}")


def start_shell(*args):
    """A first start; its page must load before the test goes on."""
    since = world.service.last_seq()
    shell = world.shell(*args)
    try:
        world.wait_tray()
    except HarnessError:
        print(world.logs(), file=sys.stderr)
        raise
    return shell, since


class FirstStartWithAddress(E2ETestCase, unittest.TestCase):
    def tearDown(self):
        for shell in world.shells:
            shell.stop()

    def test_chat_address_opens_the_chat_page(self):
        shell, since = start_shell("tamo://chat/abc")
        load = world.service.wait_page_load(since, href=world.config.origin + "/?chat=abc")
        self.assertEqual((load["view"], load["id"], load["shell"]), ("chat", "abc", True))
        world.main_window()
        self.assertEqual(world.quit_by_menu(shell), 0)


class QuitDuringStalledDownload(E2ETestCase, unittest.TestCase):
    """A quit while the page's install waits on a download that has stalled
    (nothing limits a download's time): the process still ends, and a start
    right after it runs as the first instance with its own window."""

    def tearDown(self):
        for shell in world.shells:
            shell.stop()
        world.service.control(update="flat", package="tamo-update.bin", version="1.8.0")

    def test_quit_ends_the_process_and_the_next_start_is_the_first_instance(self):
        world.service.control(update="flat", route="stall", package="tamo-update.bin", version="1.8.0")
        world.service.control(open="/e2e/stall")
        since = world.service.last_seq()
        shell, _ = start_shell()
        seen = wait_for(lambda: [r for r in world.service.reports("e2e", since) if r.get("check") == "progress"],
                        60, "the stalled download's first progress event")[0]["value"]
        self.assertEqual((seen["listen"], seen["state"]), ("resolved", "resolved"), seen)
        self.assertEqual(seen["value"]["event"], "progress", seen)

        world.wait_tray()
        world.desktop.click_menu("Выйти")
        clicked = time.monotonic()
        # A generous bound: a process that waits for its download never ends.
        self.assertEqual(shell.wait(10), 0, shell.logs())
        print(f"\nquit to process end with a stalled download: {time.monotonic() - clicked:.3f} s",
              file=sys.stderr)
        wait_for(lambda: world.desktop.tray_items() == [], 10, "the tray item to go away")

        # At once: the new start must not hand over to the ended one.
        since = world.service.last_seq()
        second = world.shell()
        world.wait_tray()
        world.main_window()
        world.service.wait_page_load(since)
        self.assertTrue(second.running(), second.logs())
        self.assertEqual(world.quit_by_menu(second), 0)


class RunningShell(E2ETestCase, unittest.TestCase):
    shell = None
    window = None

    @classmethod
    def setUpClass(cls):
        cls.shell, cls.since = start_shell()

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()

    def assertNoPageLoad(self, since):
        time.sleep(QUIET_SECONDS)
        self.assertEqual(world.service.page_loads(since), [], "the page was loaded again")

    def assertInFront(self):
        window = world.main_window()
        self.assertEqual(window, RunningShell.window)
        wait_for(lambda: world.desktop.active_window() == window, 10, "the window to have the focus")

    def hide(self):
        world.desktop.close_window(RunningShell.window)
        world.wait_hidden()

    def second_start(self, *args, without_display=False):
        since = world.service.last_seq()
        second = world.shell(*args, without_display=without_display)
        self.assertEqual(second.wait(30), 0, second.logs())
        self.assertTrue(self.shell.running(), "the first instance ended")
        return since

    def test_1_start_shows_the_page_in_a_window_with_tray_and_menu(self):
        load = world.service.wait_page_load(self.since)
        self.assertEqual(load["href"], world.config.origin + "/")
        self.assertEqual((load["view"], load["shell"], load["visibility"]), ("home", True, "visible"))

        RunningShell.window = world.main_window()
        self.assertEqual(world.desktop.geometry(self.window), (1280, 820))

        items = world.desktop.tray_items()
        self.assertEqual(len(items), 1)
        props = items[0]["properties"]
        self.assertEqual((props.get("Id"), props.get("Title")), ("tamo", "Tamo"))
        menu = world.desktop.tray_menu()
        self.assertEqual([m.get("label") for m in menu], MENU)
        self.assertEqual(menu[1].get("toggle-type"), "checkmark")
        self.assertEqual(menu[1].get("toggle-state"), 0)  # no autostart entry in this profile

    def test_1a_the_page_runs_in_a_sandboxed_web_process(self):
        shell = self.shell.proc.pid
        below = descendants(shell)
        web = [pid for pid, name in below if name.startswith("WebKitWebProces")]
        self.assertTrue(web, f"no web process below the shell: {below}")
        names = [name for _pid, name in below]
        self.assertIn("bwrap", names, "the web process was not started through bubblewrap")
        for pid in web:
            # Its own mount and process namespaces: it sees a file system of
            # the engine's making and none of the shell's processes. (The user
            # namespace is only its own when the shell does not run as root.)
            for kind in ("mnt", "pid"):
                self.assertNotEqual(namespace(pid, kind), namespace(shell, kind), kind)

    def test_2_close_hides_and_open_brings_the_same_page_back(self):
        load_id = world.service.page_loads(self.since)[-1]["loadId"]
        since = world.service.last_seq()

        def visibility(state):
            # The same document, still running, sees itself go out of sight
            # and come back.
            return wait_for(lambda: [r for r in world.service.reports("page", since)
                                     if r.get("event") == "visibility" and r["state"] == state], 15,
                            f"the page to report that it is {state}")

        self.hide()
        self.assertTrue(self.shell.running())
        self.assertEqual(len(world.desktop.tray_items()), 1)
        self.assertEqual([r["loadId"] for r in visibility("hidden")], [load_id])

        world.desktop.click_menu("Открыть Tamo")
        self.assertInFront()
        self.assertEqual([r["loadId"] for r in visibility("visible")], [load_id])
        self.assertNoPageLoad(since)

    def test_2a_middle_click_leaves_the_window_hidden_and_left_click_shows_it(self):
        self.hide()
        since = world.service.last_seq()
        world.desktop.tray_activate(secondary=True)
        time.sleep(QUIET_SECONDS)
        self.assertEqual(world.desktop.windows(visible_only=True), [], "a middle click showed the window")
        world.desktop.tray_activate()
        self.assertInFront()
        self.assertNoPageLoad(since)

    def test_3_second_start_with_join_address_navigates_the_running_window(self):
        self.hide()
        # The later start only hands over: it needs no display of its own.
        since = self.second_start("tamo://join/Xy_1", without_display=True)
        load = world.service.wait_page_load(since, href=world.config.origin + "/join/Xy_1")
        self.assertEqual((load["view"], load["id"]), ("join", "Xy_1"))
        self.assertInFront()

    def test_4_second_start_without_address_only_brings_the_window_forward(self):
        self.hide()
        since = self.second_start()
        self.assertInFront()
        self.assertNoPageLoad(since)

    def test_5_second_start_with_refused_address_only_brings_the_window_forward(self):
        # Not accepted by the mapping, not the deep-link scheme, and two
        # arguments (which carry no address at all).
        cases = [("tamo://profile/abc",), ("https://example.com/?chat=abc",), ("tamo://chat/abc", "tamo://chat/def")]
        for args in cases:
            with self.subTest(args=args):
                world.desktop.minimize(self.window)
                world.wait_hidden()
                since = self.second_start(*args)
                self.assertInFront()
                self.assertNoPageLoad(since)

    def test_6_quit_item_ends_the_process_with_status_0(self):
        self.hide()
        self.assertEqual(world.quit_by_menu(self.shell), 0)
        wait_for(lambda: world.desktop.tray_items() == [], 10, "the tray item to go away")


class TrayHostStartsLater(E2ETestCase, unittest.TestCase):
    """A shell started before the desktop's tray host (an autostart at login
    that wins the race against the panel, or a panel that restarts) gets its
    item registered once the host's watcher appears."""

    def tearDown(self):
        for shell in world.shells:
            shell.stop()
        if world.desktop.standins is None:
            world.desktop.start_standins()

    def test_item_registers_when_the_watcher_appears(self):
        world.desktop.stop_standins()
        since = world.service.last_seq()
        shell = world.shell()
        world.service.wait_page_load(since)  # well past the tray's creation
        world.desktop.start_standins()
        items = world.wait_tray()
        self.assertEqual([i["properties"].get("Id") for i in items], ["tamo"])
        self.assertEqual(world.quit_by_menu(shell), 0)


if __name__ == "__main__":
    unittest.main()
