"""Copy and paste on a Russian desktop: the engine's context menu in the
desktop's words, a picture copied with that menu and pasted into the page
and into a frame of the page as a file. The real shell on the "clipboard"
scenario page (tools/test-service/site/static/e2e.js), its web process
sandboxed as in the product; the menu is read and used through the desktop's
accessibility bus, as a screen reader does. The tests share one shell and
run in the order of their names."""

import subprocess
import sys
import time
import unittest

from harness import E2ETestCase, World, wait_for

world = None
shell = None
window = None

# Where the scenario page puts things (client coordinates of the window).
IMAGE = (100, 75)
WORDS = (60, 172)  # on "Where"
TOP_FIELD = (100, 230)
FRAME_FIELD = (60, 310)
OTHER_ORIGIN_FIELD = (60, 420)
EMPTY = (700, 300)

# Labels the engine shows in English on a Russian desktop without the words.
ENGLISH = {"Cut", "Copy", "Paste", "Delete", "Select All", "Back", "Forward", "Stop", "Reload",
           "Copy Link with Highlight", "Insert Emoji", "Paste As Plain Text", "Copy Image Address",
           "Copy Image", "Save Image As"}


def setUpModule():
    global world, shell, window
    world = World("clipboard").start()
    E2ETestCase.world = world
    try:
        world.desktop.start_accessibility()
        # A Russian desktop. LANGUAGE over C.UTF-8 is what gettext reads for
        # the shell and, inside its sandbox, the web process; no system
        # locale needs to be made for it.
        world.desktop.env["LANGUAGE"] = "ru"
        world.service.control(open="/e2e/clipboard")
        shell = world.shell()
        window = world.main_window()
        wait_for(lambda: reports("start"), 30, "the clipboard page to load")
    except BaseException:
        print(world.logs(), file=sys.stderr)
        world.stop()
        raise


def tearDownModule():
    world.stop()


def reports(check, since=0):
    return [r for r in world.service.reports("e2e", since) if r.get("scenario") == "clipboard"
            and r.get("check") == check]


def context_menu(x, y):
    """Right-click at (x, y); the names of the menu's items once it shows."""
    world.desktop.xdotool("windowactivate", "--sync", str(window))
    world.desktop.xdotool("mousemove", "--window", str(window), str(x), str(y))
    world.desktop.xdotool("click", "3")
    return wait_for(lambda: world.desktop.a11y("menu", shell.proc.pid)["items"], 20, "the context menu")


def close_menu():
    world.desktop.xdotool("key", "Escape")
    wait_for(lambda: not world.desktop.a11y("menu", shell.proc.pid)["items"], 20, "the menu to close")


def clipboard_targets():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], env=world.desktop.env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)
    return result.stdout.split()


def paste_at(x, y):
    since = world.service.last_seq()
    world.desktop.click(window, x, y)
    world.desktop.keys(window, "ctrl+v")
    return wait_for(lambda: reports("paste", since), 20, "the page's paste event")


class A_MenuWords(E2ETestCase, unittest.TestCase):
    def check_words(self, items, expected):
        self.assertFalse(ENGLISH & set(items), items)
        for word in expected:
            self.assertIn(word, items)

    def test_1_the_pages_menu(self):
        # Back and Forward: the words of GTK's own stock items.
        items = context_menu(*EMPTY)
        close_menu()
        self.check_words(items, ["Назад", "Вперёд"])

    def test_2_selected_text(self):
        world.desktop.xdotool("windowactivate", "--sync", str(window))
        world.desktop.xdotool("mousemove", "--window", str(window), *map(str, WORDS))
        world.desktop.xdotool("click", "--repeat", "2", "1")
        items = context_menu(*WORDS)
        close_menu()
        # "Copy Link with Highlight" is the engine's own item, not a stock one.
        self.check_words(items, ["Копировать", "Копировать ссылку на выделенный текст"])

    def test_3_a_text_field(self):
        world.desktop.click(window, *TOP_FIELD)
        world.desktop.type_text(window, "quokka")
        world.desktop.keys(window, "ctrl+a")
        items = context_menu(*TOP_FIELD)
        close_menu()
        self.check_words(items, ["Вырезать", "Копировать", "Вставить", "Удалить", "Выделить всё"])
        world.desktop.keys(window, "ctrl+a", "Delete")

    def test_4_a_picture(self):
        items = context_menu(*IMAGE)
        close_menu()
        # Translated by the engine itself; its address gets ours.
        self.check_words(items, ["Копировать изображение", "Копировать адрес изображения"])


class B_CopiedPicture(E2ETestCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        context_menu(*IMAGE)
        world.desktop.a11y("activate", shell.proc.pid, "Копировать изображение")
        # The engine puts the picture with its markup and address.
        targets = wait_for(lambda: (lambda t: t if "image/png" in t else None)(clipboard_targets()), 20,
                           "the picture on the clipboard")
        assert "text/html" in targets, targets

    def check_picture(self, paste):
        self.assertEqual(len(paste["files"]), 1, paste)
        picture = paste["files"][0]
        self.assertEqual((picture["name"], picture["type"]), ("image.png", "image/png"), paste)
        self.assertEqual((picture.get("width"), picture.get("height")), (4, 3), paste)
        self.assertTrue(picture["ownFile"], paste)
        self.assertIn("Files", paste["types"])
        # What was beside the picture comes too.
        self.assertIn("text/html", paste["types"])
        self.assertIn("<img", paste["html"])

    def test_1_pasted_into_the_page(self):
        pasted = paste_at(*TOP_FIELD)
        self.assertEqual([p["value"]["where"] for p in pasted], ["top"], pasted)
        self.check_picture(pasted[0]["value"])

    def test_2_pasted_into_the_focused_frame(self):
        pasted = paste_at(*FRAME_FIELD)
        # Once, and in the frame: not at the top page, whose focused
        # element is the frame.
        time.sleep(1)
        pasted = reports("paste", pasted[0]["seq"] - 1)
        self.assertEqual([p["value"]["where"] for p in pasted], ["frame"], pasted)
        self.check_picture(pasted[0]["value"])

    def test_3_a_frame_of_another_origin_gets_the_engines_paste_and_the_top_page_none(self):
        # No script of the shell reaches into it: the engine pastes there
        # itself, and the picture never goes to the top page instead.
        pasted = paste_at(*OTHER_ORIGIN_FIELD)
        time.sleep(1)
        pasted = reports("paste", pasted[0]["seq"] - 1)
        self.assertEqual([p["value"]["where"] for p in pasted], ["other-origin frame"], pasted)
        self.assertIn("text/html", pasted[0]["value"]["types"], pasted)


if __name__ == "__main__":
    unittest.main()
