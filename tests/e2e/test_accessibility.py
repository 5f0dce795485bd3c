"""A screen reader reaches the page through the shell's window: with the
desktop's accessibility bus running, AT-SPI (Debian's python3-pyatspi) finds
the messenger page's buttons inside the window titled Tamo, and, with the
service gone, the shell's own page and its "Повторить". The web process runs
sandboxed as in the product (bubblewrap): the page's tree comes from inside
the sandbox. The tests share one shell and run in the order of their
names."""

import sys
import unittest

from harness import E2ETestCase, World, descendants, wait_for

world = None
shell = None

MESSENGER_BUTTONS = ["Проверить", "Установить", "Показать уведомление"]


def setUpModule():
    global world, shell
    world = World("accessibility").start()
    E2ETestCase.world = world
    try:
        world.desktop.start_accessibility()
        shell = world.shell()
        world.main_window()
    except BaseException:
        print(world.logs(), file=sys.stderr)
        world.stop()
        raise


def tearDownModule():
    world.stop()


def nodes(tree, path=()):
    """(role, name, path of the roles above it) of every node."""
    here = path + ((tree["role"], tree["name"]),)
    yield tree["role"], tree["name"], here
    for child in tree.get("children", []):
        yield from nodes(child, here)


def controls_in_window(names, roles=("push button",)):
    """The controls called `names` (of one of `roles`) in the Tamo window,
    once all are there: name → the roles and names above it."""
    def found():
        tree = world.desktop.a11y("tree", shell.proc.pid)["tree"]
        seen = {}
        for role, name, path in nodes(tree):
            if role in roles and name in names:
                seen[name] = path
        return seen if set(seen) == set(names) else None
    return wait_for(found, 60, f"the buttons {names} through AT-SPI", interval=1)


class Accessibility(E2ETestCase, unittest.TestCase):
    def test_1_the_web_process_is_sandboxed(self):
        wait_for(lambda: [p for p, n in descendants(shell.proc.pid) if n.startswith("WebKitWebProces")], 30,
                 "the web process")
        names = [name for _pid, name in descendants(shell.proc.pid)]
        self.assertIn("bwrap", names, "the web process was not started through bubblewrap")

    def test_2_the_messenger_pages_buttons(self):
        found = controls_in_window(MESSENGER_BUTTONS)
        for name, path in found.items():
            # Inside the shell's window, in the page's document.
            self.assertIn(("frame", "Tamo"), path, (name, path))
            self.assertIn("document web", [role for role, _ in path], (name, path))

    def test_3_the_own_page_and_its_retry(self):
        world.service.stop()
        window = world.main_window()
        world.desktop.keys(window, "F5")
        # A link that reloads the service, and reads as one.
        found = controls_in_window(["Повторить"], roles=("link", "push button"))
        path = found["Повторить"]
        self.assertIn(("frame", "Tamo"), path, path)
        self.assertIn("document web", [role for role, _ in path], path)


if __name__ == "__main__":
    unittest.main()
