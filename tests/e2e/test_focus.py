"""The window comes forward while another program's window has the focus:
a first start and a later start made by a launcher (with the token the
display gives it), and the tray's "Открыть Tamo" (with the token a tray host
on Wayland gives first). Closing hides, or ends the program while no host
shows the tray icon. On a small output (1092 × 614, as 1366 × 768 at 125 %)
the whole window stays on it.

The same module runs on X11 (Xvfb, openbox) and on Wayland (sway), chosen by
TAMO_E2E_DISPLAY (tests/e2e/shell_tests.cmake). The tests of a class share
one running shell and run in the order of their names."""

import os
import unittest

from harness import E2ETestCase, HarnessError, Launcher, WaylandDesktop, World, wait_for

OTHER = "Other window"
TAMO = "Tamo"
SCREEN = "1092x614"
SAVE_DIALOG = "Сохранить файл"

world = None
launcher = None


def setUpModule():
    global world, launcher
    display = os.environ.get("TAMO_E2E_DISPLAY", "")
    if display not in ("x11", "wayland"):
        raise HarnessError(f"TAMO_E2E_DISPLAY must be x11 or wayland, not {display!r}")
    wayland = display == "wayland"
    world = World("focus-" + display, screen=SCREEN, desktop=WaylandDesktop if wayland else None).start()
    E2ETestCase.world = world
    try:
        launcher = Launcher(world.desktop)
        wait_for(lambda: world.desktop.focused_title() == OTHER, 30, "the other window to have the focus")
    except BaseException:
        world.stop()
        raise


def tearDownModule():
    world.stop()


def token():
    """The other window has the focus; a key press there, and its launch
    context's token."""
    world.desktop.focus_title(OTHER)
    wait_for(lambda: world.desktop.focused_title() == OTHER, 15, "the other window to have the focus")
    return launcher.token(world.desktop.press_key)


def focused_tamo(what):
    wait_for(lambda: world.desktop.focused_title() == TAMO, 20, f"the Tamo window to have the focus ({what})")


class FromAnotherWindow(E2ETestCase, unittest.TestCase):
    shell = None

    @classmethod
    def tearDownClass(cls):
        if cls.shell:
            cls.shell.stop()

    def test_1_first_start_comes_forward_and_fits_the_small_output(self):
        since = world.service.last_seq()
        FromAnotherWindow.shell = world.shell(activation_token=token())
        world.service.wait_page_load(since, timeout=60)
        world.wait_tray()
        focused_tamo("first start")
        width, height = world.desktop.output_size()
        frame = wait_for(lambda: world.desktop.frame_of_title(TAMO), 10, "the window's frame")
        x, y, w, h = frame
        # The title bar and the bottom of the page (the compose field) on
        # the output.
        self.assertGreaterEqual(y, 0, frame)
        self.assertLessEqual(y + h, height, frame)
        self.assertGreaterEqual(x, 0, frame)
        self.assertLessEqual(x + w, width, frame)
        if world.desktop.WAYLAND:
            world.desktop.screenshot("first-start")

    def test_2_later_start_with_a_deep_link_comes_forward(self):
        focus_other_and_check()
        since = world.service.last_seq()
        later = world.shell("tamo://chat/abc", activation_token=token())
        self.assertEqual(later.wait(30), 0, later.logs())
        world.service.wait_page_load(since, href=world.config.origin + "/?chat=abc")
        focused_tamo("later start")

    def test_3_tray_open_comes_forward(self):
        focus_other_and_check()
        world.desktop.standin("provide_token", token=token())
        world.desktop.click_menu("Открыть Tamo")
        focused_tamo("tray menu")

    def test_4_close_hides_and_tray_open_brings_it_back_in_front(self):
        world.desktop.close_title(TAMO)
        wait_for(lambda: TAMO not in world.desktop.shown_titles(), 15, "the window to be hidden")
        self.assertTrue(self.shell.running(), "closing ended the program while the tray is shown")
        focus_other_and_check()
        world.desktop.standin("provide_token", token=token())
        world.desktop.tray_activate()
        focused_tamo("tray activation of a hidden window")

    def test_5_quit(self):
        self.assertEqual(world.quit_by_menu(self.shell), 0)


class WithoutATrayHost(E2ETestCase, unittest.TestCase):
    """A desktop that shows no tray icon (stock GNOME): closing the window
    ends the program, which nothing could reach or end otherwise."""

    def tearDown(self):
        for shell in world.shells:
            shell.stop()
        if world.desktop.standins is None:
            world.desktop.start_standins()

    def test_close_ends_the_program(self):
        world.desktop.stop_standins()
        since = world.service.last_seq()
        shell = world.shell()
        world.service.wait_page_load(since, timeout=60)
        wait_for(lambda: TAMO in world.desktop.shown_titles(), 20, "the window")
        world.desktop.close_title(TAMO)
        self.assertEqual(shell.wait(20), 0, shell.logs())


class QuitWhileTheSaveDialogIsOpen(E2ETestCase, unittest.TestCase):
    """The download's save dialog runs in the main loop, not in one of its
    own: the tray's "Выйти" still ends the program while it is open."""

    def tearDown(self):
        for shell in world.shells:
            shell.stop()

    def test_quit_from_the_tray(self):
        env = {k: v for k, v in world.desktop.env.items() if k != "TAMO_TEST_ONLY_DOWNLOAD_DIR"}
        world.service.control(open="/e2e/download")
        shell = world.shell(env=env)
        wait_for(lambda: SAVE_DIALOG in world.desktop.shown_titles(), 90, "the save dialog")
        self.assertEqual(world.quit_by_menu(shell), 0)


def focus_other_and_check():
    """Another program's window has the focus (and Tamo not)."""
    world.desktop.focus_title(OTHER)
    wait_for(lambda: world.desktop.focused_title() == OTHER, 15, "the other window to have the focus")


if __name__ == "__main__":
    unittest.main()
