"""The web view's own keys (find, reload), what a frame inside the page may
do to the window, and the window on a small screen: the real shell on a
1024 × 600 virtual desktop, driven with real key presses and clicks, on the
"runtime" scenario page (tools/test-service/site/static/e2e.js). The tests
share one shell and run in the order of their names."""

import os
import signal
import struct
import subprocess
import sys
import time
import unittest
import zlib

from harness import E2ETestCase, descendants, World, wait_for

SCREEN = (1024, 600)
world = None
shell = None
window = None


def setUpModule():
    global world, shell, window
    world = World("runtime", screen=f"{SCREEN[0]}x{SCREEN[1]}").start()
    E2ETestCase.world = world
    try:
        world.service.control(open="/e2e/runtime")
        shell = world.shell()
        world.wait_tray()
        window = world.main_window()
        starts()
    except BaseException:
        print(world.logs(), file=sys.stderr)
        world.stop()
        raise


def tearDownModule():
    world.stop()



def png(width, height):
    """A small opaque red PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def reports(check, since=0):
    return [r for r in world.service.reports("e2e", since) if r.get("scenario") == "runtime"
            and r.get("check") == check]


def starts(count=1):
    """The page's loads so far, once there are `count`."""
    return wait_for(lambda: (lambda found: found if len(found) >= count else None)(reports("start")), 30,
                    f"{count} load(s) of the runtime page")


def selected(text, where, since):
    def found():
        for r in reports("selection", since):
            if r["value"] == {"text": text, "in": where}:
                return r
        return None
    return wait_for(found, 15, f"the selection '{text}' in {where}")


class A_SmallScreen(E2ETestCase, unittest.TestCase):
    def test_window_and_its_minimum_fit_the_work_area(self):
        def inside():
            x, y, w, h = world.desktop.frame_geometry(window)
            if x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1]:
                return (x, y, w, h)
            # Said when the wait gives up.
            raise ValueError(f"the window with its frame lies at {(x, y, w, h)}")
        # The first size (1280 × 820) is cut to the screen once the frame
        # is known.
        x, y, w, h = wait_for(inside, 10, "the window with its frame inside the screen")
        self.assertGreater(h, 500, (x, y, w, h))
        first = world.desktop.geometry(window)
        # Shrunk as far as it goes, it is still all on screen (the minimum,
        # 600 high, was cut too).
        world.desktop.xdotool("windowsize", "--sync", str(window), "200", "200")
        time.sleep(0.5)
        x, y, w, h = wait_for(inside, 10, "the shrunk window inside the screen")
        client = world.desktop.geometry(window)
        self.assertEqual(client[0], 360, (x, y, w, h))
        self.assertLess(client[1], 600)
        # Back to the first size for the tests that follow.
        world.desktop.xdotool("windowsize", "--sync", str(window), str(first[0]), str(first[1]))
        wait_for(inside, 10, "the window inside the screen again")


class B_Keys(E2ETestCase, unittest.TestCase):
    def test_1_ctrl_f_finds_and_enter_steps_between_matches(self):
        since = world.service.last_seq()
        world.desktop.keys(window, "ctrl+f")
        world.desktop.type_text(window, "quokka")
        selected("quokka", "runtime-first", since)
        since = world.service.last_seq()
        world.desktop.keys(window, "Return")
        selected("quokka", "runtime-second", since)
        since = world.service.last_seq()
        world.desktop.keys(window, "shift+Return")
        selected("quokka", "runtime-first", since)
        # Esc closes the bar and gives the keys back to the page.
        world.desktop.keys(window, "Escape")

    def test_2_ctrl_r_and_f5_reload_the_page(self):
        loads = len(starts())
        world.desktop.keys(window, "ctrl+r")
        after = starts(loads + 1)
        self.assertNotEqual(after[-1]["value"]["loadId"], after[-2]["value"]["loadId"])
        self.assertEqual(after[-1]["value"]["href"], world.config.origin + "/e2e/runtime")
        world.desktop.keys(window, "F5")
        starts(loads + 2)

    def test_3_a_pasted_image_reaches_the_page_as_a_file(self):
        image = world.work / "pasted.png"
        image.write_bytes(png(4, 3))
        # xclip serves the clipboard from the background until another
        # program takes it.
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", str(image)],
                       env=world.desktop.env, check=True, timeout=20)
        since = world.service.last_seq()
        world.desktop.click(window, 100, 200)  # into the page's text field
        world.desktop.keys(window, "ctrl+v")
        pasted = wait_for(lambda: reports("paste", since), 15, "the page's paste event")[0]["value"]
        self.assertEqual(pasted["files"], [{"name": "image.png", "type": "image/png",
                                            "size": image.stat().st_size}], pasted)
        self.assertIn("Files", pasted["types"], pasted)

    def test_4_after_the_network_process_restarts_the_page_still_loads(self):
        # The engine keeps the development certificate's allowance in its
        # network process; a new one must be told again, or every load
        # fails with "Unacceptable TLS certificate".
        network = [pid for pid, name in descendants(shell.proc.pid) if name.startswith("WebKitNetwork")]
        self.assertTrue(network, "no network process")
        for pid in network:
            os.kill(pid, signal.SIGKILL)
        loads = len(starts())
        world.desktop.keys(window, "ctrl+r")
        after = starts(loads + 1)
        self.assertEqual(after[-1]["value"]["href"], world.config.origin + "/e2e/runtime")


class C_Frames(E2ETestCase, unittest.TestCase):
    def test_1_a_link_the_user_clicks_opens_in_the_browser(self):
        before = len(world.desktop.browser_opened())
        client = world.desktop.geometry(window)
        world.desktop.click(window, client[0] // 2, 60)
        clicked = "https://127.0.0.1:" + world.config.origin.rsplit(":", 1)[1] + "/clicked?via=link"
        opened = wait_for(lambda: world.desktop.browser_opened()[before:], 15, "the browser to be asked")
        self.assertEqual(opened, [clicked])

    def test_1b_open_link_in_new_window_goes_where_a_click_on_the_link_goes(self):
        before = len(world.desktop.browser_opened())
        client = world.desktop.geometry(window)
        world.desktop.xdotool("windowactivate", "--sync", str(window))
        world.desktop.xdotool("mousemove", "--window", str(window), str(client[0] // 2), "60")
        world.desktop.xdotool("click", "3")
        time.sleep(1)
        # The link's menu: "Open Link", then "Open Link in New Window".
        world.desktop.xdotool("key", "Down", "Down", "Return")
        clicked = "https://127.0.0.1:" + world.config.origin.rsplit(":", 1)[1] + "/clicked?via=link"
        opened = wait_for(lambda: world.desktop.browser_opened()[before:], 15, "the browser to be asked")
        self.assertEqual(opened, [clicked])

    def test_2_a_sandboxed_frame_without_a_click_leaves_the_hidden_window_alone(self):
        loads = len(starts())
        browser_before = len(world.desktop.browser_opened())
        world.desktop.close_window(window)
        world.wait_hidden()
        since = world.service.last_seq()
        world.service.control(press="frame")
        report = wait_for(lambda: reports("frame", since), 40, "the frame's attempts")[0]["value"]
        self.assertEqual(report["outcome"]["state"], "resolved", report)
        self.assertIn("self-tamo", report["outcome"]["value"]["tried"], report)
        # Not blanked, not moved, not reloaded.
        self.assertTrue(report["sameLoad"], report)
        self.assertEqual(report["href"], world.config.origin + "/e2e/runtime", report)
        self.assertEqual(len(reports("start")), loads)
        # Not raised: still hidden; no deep link loaded.
        self.assertEqual(world.desktop.windows(visible_only=True), [])
        chats = [r for r in world.service.reports("page") if "chat=framed" in str(r.get("href", ""))]
        self.assertEqual(chats, [])
        # No browser: the frame had no click (and were it allowed, a few a
        # second at most).
        self.assertEqual(world.desktop.browser_opened()[browser_before:], [])
        self.assertTrue(shell.running(), shell.logs())

    def test_3_a_frame_allowed_to_navigate_the_top_cannot_leave_the_window_blank(self):
        # The engine lets such a frame send the top document to about:blank
        # and asks the shell before it knows which frame goes; the blank
        # document that commits is undone, the page the window showed
        # comes back.
        loads = len(starts())
        world.service.control(press="frame-top")
        back = starts(loads + 1)[-1]["value"]
        self.assertEqual(back["href"], world.config.origin + "/e2e/runtime")
        self.assertEqual(world.desktop.windows(visible_only=True), [])


if __name__ == "__main__":
    unittest.main()
