"""The clipboard shared with the desktop's other programs: text another
program copied is pasted into the page with Ctrl+V, text selected in the
page and copied with Ctrl+C reaches another program, and a picture another
program copied (PNG) is pasted into the page as a file. The real shell on
the "clipboard" scenario page (tools/test-service/site/static/e2e.js); the
other program is xclip on X11 and wl-copy/wl-paste on Wayland, keys come
from xdotool or from wtype through the compositor's virtual keyboard.

The same module runs on X11 (Xvfb, openbox) and on Wayland (sway), chosen by
TAMO_E2E_DISPLAY (tests/e2e/shell_tests.cmake). The tests share one shell
and run in the order of their names."""

import os
import struct
import sys
import unittest
import zlib

from harness import E2ETestCase, HarnessError, WaylandDesktop, World, wait_for

TAMO = "Tamo"

world = None
shell = None


def png(width, height, rgb):
    """A PNG of one colour, as an image editor would copy it."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def setUpModule():
    global world, shell
    display = os.environ.get("TAMO_E2E_DISPLAY", "")
    if display not in ("x11", "wayland"):
        raise HarnessError(f"TAMO_E2E_DISPLAY must be x11 or wayland, not {display!r}")
    world = World("paste-" + display,  # short: sway's socket path has a limit
                  desktop=WaylandDesktop if display == "wayland" else None).start()
    E2ETestCase.world = world
    try:
        world.service.control(open="/e2e/clipboard")
        shell = world.shell()
        wait_for(lambda: reports("start"), 60, "the clipboard page to load")
        wait_for(lambda: TAMO in world.desktop.shown_titles(), 20, "the window")
        focus_tamo()
        # Nothing of the page has the focus yet: the first Tab goes to its
        # first field, the top page's text field.
        world.desktop.send_keys("Tab")
    except BaseException:
        print(world.logs(), file=sys.stderr)
        world.stop()
        raise


def tearDownModule():
    world.stop()


def reports(check, since=0):
    return [r for r in world.service.reports("e2e", since) if r.get("scenario") == "clipboard"
            and r.get("check") == check]


def focus_tamo():
    world.desktop.focus_title(TAMO)
    wait_for(lambda: world.desktop.focused_title() == TAMO, 20, "the Tamo window to have the focus")


def paste():
    """Ctrl+V in the page's field; the one paste the page saw."""
    since = world.service.last_seq()
    focus_tamo()
    world.desktop.send_keys("ctrl+v")
    pasted = wait_for(lambda: reports("paste", since), 20, "the page's paste event")
    values = [p["value"] for p in pasted]
    assert [v["where"] for v in values] == ["top"], values
    return values[0]


class ClipboardExchange(E2ETestCase, unittest.TestCase):
    def test_1_text_from_another_program_pastes_into_the_page(self):
        text = "Квокка from another program"
        world.desktop.put_clipboard(text.encode())
        wait_for(lambda: world.desktop.read_clipboard() == text.encode(), 20, "the text on the clipboard")
        pasted = paste()
        self.assertEqual(pasted["text"], text, pasted)
        self.assertEqual(pasted["files"], [], pasted)

    def test_2_text_copied_in_the_page_reaches_another_program(self):
        # The field stays empty through the pastes (the page takes them);
        # the text typed there, selected and copied.
        text = "quokka lives here"
        focus_tamo()
        world.desktop.send_text(text)
        world.desktop.send_keys("ctrl+a", "ctrl+c")
        try:
            wait_for(lambda: world.desktop.read_clipboard() == text.encode(), 20, "the copied text")
        finally:
            world.desktop.send_keys("ctrl+a", "Delete")

    def test_3_a_picture_from_another_program_pastes_as_a_file(self):
        world.desktop.put_clipboard(png(4, 3, (255, 0, 0)), "image/png")
        wait_for(lambda: world.desktop.read_clipboard("image/png"), 20, "the picture on the clipboard")
        pasted = paste()
        self.assertIn("Files", pasted["types"], pasted)
        self.assertEqual(len(pasted["files"]), 1, pasted)
        picture = pasted["files"][0]
        self.assertEqual(picture["type"], "image/png", pasted)
        # Decoded in the page, as the picture it is, and a File of the
        # document that got it.
        self.assertEqual((picture.get("width"), picture.get("height")), (4, 3), pasted)
        self.assertTrue(picture["ownFile"], pasted)

    def test_4_quit(self):
        # Whatever the clipboard's traffic made GTK warn of fails here.
        self.assertEqual(world.quit_by_menu(shell), 0)


if __name__ == "__main__":
    unittest.main()
