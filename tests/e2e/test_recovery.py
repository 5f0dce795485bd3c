"""The shell comes back by itself: a service that cannot be reached (down
at the start, answering 500, back while the network comes back) and a web
process that dies. The shell's own page is shown meanwhile. The shell says
nothing of it on standard error; a test build writes what it does to its
trace (TAMO_TEST_ONLY_TRACE), which is how these tests see the own page and
the path that brought the page back."""

import os
import signal
import sys
import time
import unittest

from harness import E2ETestCase, World, wait_for, web_processes

world = None
shell = None


def setUpModule():
    global world
    # The service is not there yet: the shell starts as after a wake-up
    # before the network.
    world = World("recovery").start(with_service=False)
    E2ETestCase.world = world


def tearDownModule():
    world.stop()


def trace_lines():
    return shell.trace().splitlines()


# "Повторить" sits in the middle of the own page, in this colour.
RETRY_BLUE = (0x2f, 0x6f, 0xde)


def own_page_center():
    """The middle of the window, once the own page shows its button there."""
    window = world.main_window()
    width, height = world.desktop.geometry(window)

    def shown():
        r, g, b = world.desktop.pixel(window, width // 2, height // 2)
        return all(abs(a - e) <= 8 for a, e in zip((r, g, b), RETRY_BLUE))
    wait_for(shown, 60, "the own page's button in the middle of the window", interval=0.5)
    return window, width // 2, height // 2


def pause_of(line):
    return int(line.split("tries again in ")[1].split(" ms")[0])


def wait_pause(at_least, after, timeout=90):
    """The index of the first pause of at least `at_least` ms from `after` on."""
    def found():
        lines = trace_lines()
        for i in range(after, len(lines)):
            if "main tries again in" in lines[i] and pause_of(lines[i]) >= at_least:
                return i + 1
        return None
    return wait_for(found, timeout, f"a pause of at least {at_least} ms") - 1


def wait_trace(text, after=0, timeout=60):
    """The index of the first line from `after` on that holds `text`."""
    def found():
        lines = trace_lines()
        for i in range(after, len(lines)):
            if text in lines[i]:
                return i + 1
        return None
    return wait_for(found, timeout, f"the shell to say {text!r}") - 1


class Recovery(E2ETestCase, unittest.TestCase):
    def test_1_service_down_at_start_shows_the_own_page_then_the_messenger_without_a_click(self):
        global shell
        shell = world.shell()
        world.main_window()
        shown = wait_trace("main shows its own page")
        self.assertIn("refused", trace_lines()[shown].lower(), "the reason is the engine's")
        own_page_center()
        wait_trace("main tries again in 2000 ms", shown)
        # A retry that fails again waits longer.
        wait_trace("main tries again in 4000 ms", shown)

        world.service.start()
        load = world.service.wait_page_load(0, timeout=120, href=world.config.origin + "/")
        self.assertTrue(load["shell"], "the page has the shell's API again")
        self.assertTrue(shell.running())

    def test_2_a_server_error_shows_the_own_page_until_the_deep_links_page_answers(self):
        world.service.control(fail=500)
        since = world.service.last_seq()
        before = len(trace_lines())
        world.shell("tamo://chat/e2e-recover").wait(30)
        shown = wait_trace("main shows its own page: HTTP 500", before)
        own_page_center()
        wait_trace("main tries again", shown)
        requests = [r for r in world.service.reports("request", since) if r["path"] == "/?chat=e2e-recover"]
        self.assertTrue(requests, "the deep link's page was asked for")
        self.assertFalse(world.service.page_loads(since), "no page ran while the service failed")

        world.service.control(fail="")
        load = world.service.wait_page_load(since, timeout=120, href=world.config.origin + "/?chat=e2e-recover")
        self.assertTrue(load["shell"])

    def test_3_a_killed_web_process_brings_the_page_back(self):
        since = world.service.last_seq()
        before = len(trace_lines())
        victims = wait_for(lambda: web_processes(shell), 10, "the shell's web process")
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        wait_trace("main loads " + world.config.origin + "/?chat=e2e-recover again", before)
        load = world.service.wait_page_load(since, timeout=60, href=world.config.origin + "/?chat=e2e-recover")
        self.assertTrue(load["shell"])

    def test_4_the_network_coming_back_retries_at_once(self):
        # The network goes; the service's page fails meanwhile (its answer
        # stands for any failure), until the pauses have grown long.
        world.desktop.network(False)
        world.service.control(fail=503)
        since = world.service.last_seq()
        before = len(trace_lines())
        world.shell("tamo://chat/e2e-network").wait(30)
        shown = wait_trace("main shows its own page: HTTP 503", before)
        # Hidden, the pauses grow (while visible they stay short).
        world.desktop.close_window(world.main_window())
        world.wait_hidden()
        waiting = wait_trace("main tries again in 8000 ms", shown)

        world.service.control(fail="")
        world.desktop.network(True)
        back = wait_trace("main: the network is back", waiting)
        wait_trace("main loads " + world.config.origin + "/?chat=e2e-network again", back)
        load = world.service.wait_page_load(since, timeout=60, href=world.config.origin + "/?chat=e2e-network")
        self.assertTrue(load["shell"])
        # The window in front again for what follows.
        world.desktop.click_menu("Открыть Tamo")
        world.main_window()

    def test_5_a_burst_of_dead_web_processes_stops_with_the_own_page_until_the_user_tries_again(self):
        href = world.config.origin + "/?chat=e2e-network"
        stopped = None
        for _ in range(3):
            since = world.service.last_seq()
            before = len(trace_lines())
            victims = wait_for(lambda: web_processes(shell), 10, "the shell's web process")
            for pid in victims:
                os.kill(pid, signal.SIGKILL)
            outcome = wait_for(lambda: next((line for line in trace_lines()[before:]
                                             if "main loads" in line or "the page's process ended" in line), None),
                               60, "the shell to load the page again or stop")
            if "process ended" in outcome:
                stopped = before
                break
            world.service.wait_page_load(since, timeout=60, href=href)
        self.assertIsNotNone(stopped, "three failures within a minute stop the retries")
        self.assertFalse([line for line in trace_lines()[stopped:] if "tries again" in line or "main loads" in line],
                         "nothing is tried again by itself")

        # The user clicks "Повторить", in the middle of the window.
        window, x, y = own_page_center()
        since = world.service.last_seq()
        world.desktop.xdotool("windowactivate", "--sync", str(window))
        # As a user does: the pointer comes over the button, then presses.
        world.desktop.xdotool("mousemove", "--window", str(window), str(x - 10), str(y))
        world.desktop.xdotool("mousemove", "--window", str(window), str(x), str(y))
        world.desktop.xdotool("click", "1")
        load = world.service.wait_page_load(since, timeout=60, href=href)
        self.assertTrue(load["shell"])

    def test_6_while_visible_the_pauses_stay_short_and_pressing_try_again_does_not_lengthen_them(self):
        href = world.config.origin + "/?chat=e2e-visible"
        world.service.stop()
        try:
            before = len(trace_lines())
            world.shell("tamo://chat/e2e-visible").wait(30)
            shown = wait_trace("main shows its own page", before)
            # Five pauses in a row, the window in front all along.
            at = shown
            pauses = []
            for _ in range(5):
                at = wait_trace("main tries again in", at + 1)
                pauses.append(pause_of(trace_lines()[at]))
            self.assertTrue(all(p <= 4000 for p in pauses), pauses)

            # "Повторить" twice while the service is still down: the own page
            # again, and no longer pause than the one that ran.
            for _ in range(2):
                window, x, y = own_page_center()
                pressed = len(trace_lines())
                world.desktop.click(window, x, y)
                wait_trace("main shows its own page", pressed)
            later = [pause_of(line) for line in trace_lines()[shown:] if "main tries again in" in line]
            self.assertTrue(all(p <= 4000 for p in later), later)
        finally:
            world.service.start()
        load = world.service.wait_page_load(0, timeout=30, href=href)
        self.assertTrue(load["shell"])

    def test_7_hidden_the_pauses_grow_and_bringing_the_window_forward_tries_at_once(self):
        href = world.config.origin + "/?chat=e2e-forward"
        world.service.stop()
        stopped = True
        try:
            before = len(trace_lines())
            world.shell("tamo://chat/e2e-forward").wait(30)
            shown = wait_trace("main shows its own page", before)
            world.desktop.close_window(world.main_window())
            world.wait_hidden()
            long_pause = wait_pause(16000, shown)
            world.service.start()
            stopped = False
            since = world.service.last_seq()
            # The tray's "Открыть Tamo" at the start of that pause: the page
            # is loaded then, not when the pause ends (the margin is most of
            # the pause, for a click that takes a fraction of a second).
            world.desktop.click_menu("Открыть Tamo")
            wait_trace("main loads " + href + " again", long_pause + 1, timeout=12)
        finally:
            if stopped:
                world.service.start()
        load = world.service.wait_page_load(since, timeout=30, href=href)
        self.assertTrue(load["shell"])

    def test_8_a_burst_of_network_signals_makes_one_retry_not_one_each(self):
        href = world.config.origin + "/?chat=e2e-signals"
        world.service.control(fail=503)
        try:
            before = len(trace_lines())
            world.shell("tamo://chat/e2e-signals").wait(30)
            shown = wait_trace("main shows its own page: HTTP 503", before)
            world.desktop.close_window(world.main_window())
            world.wait_hidden()
            wait_pause(8000, shown)
            start = len(trace_lines())
            # Ten times "the network is up" within a few seconds.
            for _ in range(10):
                world.desktop.network(False)
                world.desktop.network(True)
            wait_trace("main: the network is back", start)
            # Time for loads a signal each would have made to show.
            time.sleep(3)
            loads = [line for line in trace_lines()[start:] if "main loads " + href in line]
            self.assertLessEqual(len(loads), 2, loads)
        finally:
            world.service.control(fail="")
        # Brought forward, the window tries at once.
        world.desktop.click_menu("Открыть Tamo")
        load = world.service.wait_page_load(0, timeout=30, href=href)
        self.assertTrue(load["shell"])

    def test_9_a_frame_that_blanks_the_page_on_every_load_ends_at_the_own_page(self):
        global shell
        world.quit_by_menu(shell)
        world.service.control(open="/e2e/blanker")
        since = world.service.last_seq()
        shell = world.shell()
        shown = wait_trace("main shows its own page: a frame replaced the page's document", 0, timeout=60)
        starts = [r for r in world.service.reports("e2e", since) if r.get("scenario") == "blanker"
                  and r.get("check") == "start"]
        self.assertLessEqual(len(starts), 3, "the page put back twice at most")
        # Nothing more by itself: the own page waits for the user.
        own_page_center()
        later = [line for line in trace_lines()[shown:] if "main loads" in line or "tries again" in line]
        self.assertEqual(later, [])
        self.assertTrue(shell.running())


    def test_z_a_day_of_outages_and_recovery_says_nothing_on_standard_error(self):
        # Nothing above asked the shell for anything that failed: every
        # outage, retry and reload stays off the user's journal.
        self.assertEqual(shell.own_lines(), [])


if __name__ == "__main__":
    sys.exit(unittest.main())
