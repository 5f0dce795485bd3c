"""The hosted page and the shell's bridge: scenario pages of the test service
(tools/test-service/site/static/e2e.js) run their checks inside the real
shell and report what they saw; these tests judge the reports."""

import sys
import urllib.parse
import unittest

from harness import E2ETestCase, World, wait_for

SCENARIOS = ["bridge", "fallback", "update", "load", "frame", "download", "away"]
PACKAGE = "tamo-update-bad.bin"
PACKAGE_SIZE = 384 * 1024
NOTES = "Faster start, and stickers in search."
UPDATE_INFO = ('{"version":"1.8.0","currentVersion":"1.7.11","notes":"Faster start, and stickers in search.",'
               '"date":"2024-05-01 9:05:07.25 +03:00:00"}')
NOTIFY_ARGS = "invalid args `options` for command `notify`: "

world = None
reports = {}
notifications = []
browser = []
downloads = {}
shell_stderr = ""


def acl(name):
    return f"Command {name} not allowed by ACL"


def resolved(value):
    return {"state": "resolved", "value": value}


def rejected(reason):
    return {"state": "rejected", "reason": reason}


def setUpModule():
    global world, notifications, shell_stderr
    world = World("page").start()
    E2ETestCase.world = world
    try:
        world.service.control(update="flat", package=PACKAGE, version="1.8.0", notes=NOTES,
                              date="2024-05-01T09:05:07.250+03:00")
        first, rest = SCENARIOS[0], ",".join(SCENARIOS[1:])
        world.service.control(open=f"/e2e/{first}?next={rest}")
        shell = world.shell()

        def all_done():
            done = [r for r in world.service.reports("e2e") if r["check"] == "done"]
            return len(done) == len(SCENARIOS)
        wait_for(all_done, 150, "the scenario pages to finish", interval=0.5)
        for r in world.service.reports("e2e"):
            reports[(r["scenario"], r["check"])] = r["value"]
        notifications.extend(world.desktop.notifications())
        browser.extend(world.desktop.browser_opened())
        # Both downloads announced; the first one's action shows it.
        def announced_downloads():
            found = [n for n in world.desktop.notifications() if "show-in-folder" in n["actions"]]
            return found if len(found) >= 2 else None
        announced = wait_for(announced_downloads, 20, "the downloads to be announced")
        downloads["announced"] = announced
        world.desktop.invoke_action(announced[0]["id"], "show-in-folder")
        downloads["shown"] = wait_for(world.desktop.shown_items, 10, "the file manager to be asked")
        downloads["files"] = {p.name: p.read_text() for p in world.desktop.downloads.iterdir()}
        world.quit_by_menu(shell)
        shell_stderr = shell.stderr()
    except BaseException:
        print(world.logs(), file=sys.stderr)
        world.stop()
        raise


def tearDownModule():
    world.stop()


class ScenarioPages(E2ETestCase, unittest.TestCase):
    def report(self, scenario, check):
        self.assertIn((scenario, check), reports, f"no report {scenario}/{check}")
        return reports[(scenario, check)]

    def test_every_scenario_ran_to_its_end(self):
        for scenario in SCENARIOS:
            with self.subTest(scenario=scenario):
                self.assertEqual(self.report(scenario, "done"), {"ok": True})

    def test_page_finds_the_shell_surface(self):
        start = self.report("bridge", "start")
        self.assertTrue(start["shellFlag"])
        self.assertEqual(start["metadata"], {"currentWindow": {"label": "main"},
                                             "currentWebview": {"windowLabel": "main", "label": "main"}})
        for section in ("app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
                        "webviewWindow", "window", "autostart", "deepLink", "notification", "updater"):
            self.assertIn(section, start["sections"])

    def test_granted_command_answers_and_refused_ones_reject_with_the_acl_text(self):
        self.assertEqual(self.report("bridge", "granted"), resolved(True))
        refused = self.report("bridge", "refused")
        self.assertEqual(refused["autostart"], rejected(acl("plugin:autostart|is_enabled")))
        self.assertEqual(refused["emit"], rejected(acl("plugin:event|emit")))
        self.assertEqual(refused["unknown"], rejected(acl("no_such_command")))

    def test_invoke_made_without_transport_completes_once_it_is_there(self):
        queued = self.report("bridge", "queued")
        self.assertEqual(queued["whileMissing"], {"state": "pending"})
        self.assertEqual(queued["after"], resolved(True))

    def test_notification_permission_reads_denied_then_granted(self):
        self.assertEqual(self.report("bridge", "start")["permission"], "denied")
        permission = self.report("bridge", "permission")
        self.assertEqual(permission["answer"], resolved("granted"))
        self.assertEqual(permission["after"], "granted")
        self.assertEqual(permission["readonly"], "Readonly property")

    def test_notification_reaches_the_server_with_title_and_body(self):
        shown = self.report("bridge", "notification")
        self.assertEqual(shown, {"frozen": True, "title": "E2E title <i>&</i> заголовок"})
        seen = [(n["summary"], n["body"]) for n in notifications]
        self.assertIn(("E2E title <i>&</i> заголовок", "E2E body <b>&amp;</b> тело"), seen)

    def test_map_and_byte_arguments_arrive_as_object_and_number_arrays(self):
        encoding = self.report("bridge", "encoding")
        self.assertEqual(encoding["map"], resolved(None))
        self.assertIn(("E2E from a Map", "Map body"), [(n["summary"], n["body"]) for n in notifications])
        as_array = rejected(NOTIFY_ARGS + "invalid type for `title`: an array, expected a string")
        self.assertEqual(encoding["bytesAsTitle"], as_array)
        self.assertEqual(encoding["bufferAsTitle"], as_array)
        self.assertEqual(encoding["bytesAsLines"], rejected(
            NOTIFY_ARGS + "invalid type for `inboxLines`: an integer, expected an array of strings"))
        # Raw bytes as the whole argument value: the command ignores them.
        self.assertEqual(encoding["rawBytes"]["state"], "resolved")
        self.assertEqual(encoding["rawBytes"]["value"]["version"], "1.8.0")

    def test_wrong_key_gets_no_answer(self):
        key = self.report("bridge", "key")
        self.assertNotIn("error", key)
        right, wrong = key["requestRight"], key["requestWrong"]
        self.assertEqual(right["state"], "resolved", right)
        self.assertEqual(right["headers"].get("tamo-response"), "ok", right)
        # Dropped: either the request fails, or it ends without the marker
        # that would run a callback.
        self.assertNotIn("tamo-response", wrong.get("headers", {}), wrong)
        self.assertTrue(key["channelRight"])
        self.assertFalse(key["channelWrong"])
        self.assertIn("dropped an invocation that did not carry", shell_stderr)
        self.assertNotIn("WRONG-KEY-0123456789", shell_stderr)

    def test_blocked_ipc_request_falls_back_to_the_message_channel(self):
        channel = self.report("fallback", "channel")
        self.assertEqual(channel["first"], resolved(True))
        self.assertEqual(channel["firstRequests"], 1)  # tried, blocked by the page's policy
        self.assertEqual(channel["second"], resolved("granted"))
        self.assertEqual(channel["secondRequests"], 0)  # straight to the channel
        self.assertEqual(channel["refused"], rejected(acl("plugin:autostart|is_enabled")))
        self.assertTrue(channel["violations"], "the content policy blocked nothing")

    def test_frame_of_another_origin_is_refused_even_with_the_key(self):
        probe = self.report("frame", "probe")
        self.assertEqual(probe.get("origin"), "null", probe)
        self.assertFalse(probe["channel"], "the frame sees the message channel")
        # Refused: by the access check (its text, no success marker), or
        # already by the IPC protocol's CORS answer (the request fails).
        if "error" in probe:
            self.assertNotIn("marker", probe)
        else:
            self.assertNotEqual(probe.get("marker"), "ok", probe)
            self.assertIn("not allowed by ACL", probe.get("body", ""), probe)
        page = self.report("frame", "page")
        self.assertEqual(page["request"], resolved(True))
        self.assertTrue(page["channel"], "the page's own message channel stopped answering")

    def test_main_frame_stays_where_a_script_sends_it_without_a_click(self):
        stayed = self.report("away", "stayed")
        self.assertTrue(stayed["same"])
        self.assertTrue(stayed["href"].startswith(world.config.origin + "/e2e/away"), stayed)
        self.assertEqual(stayed["works"], resolved(True))
        other = "https://127.0.0.1:" + world.config.origin.rsplit(":", 1)[1] + "/elsewhere?via=assign"
        # Without the user's click nothing opens in the browser and no deep
        # link moves the window (test_runtime: a click does open); mailto:
        # and file: go nowhere at all.
        self.assertEqual(browser, [])
        loads = [p["href"] for p in world.service.page_loads(0)]
        self.assertNotIn(other, loads)
        self.assertNotIn(world.config.origin + "/?chat=e2e-away", loads)

    def test_downloads_land_beside_an_existing_file_and_can_be_shown(self):
        self.assertEqual(self.report("download", "clicked")["href"], world.config.origin + "/e2e/download?next=away")
        self.assertEqual(downloads["files"], {
            "report.txt": "mine\n",
            "report (1).txt": "Tamo test file report.txt\n",
            "report (2).txt": "Tamo test file report.txt\n",
        })
        self.assertEqual(sorted(n["body"] for n in downloads["announced"]), ["report (1).txt", "report (2).txt"])
        first = downloads["announced"][0]["body"]
        shown = [[urllib.parse.unquote(uri) for uri in call] for call in downloads["shown"]]
        self.assertEqual(shown, [["file://" + str(world.desktop.downloads / first)]])

    def test_update_check_answers_update_info(self):
        self.assertEqual(self.report("update", "listen"), {"state": "resolved", "reason": None})
        check = self.report("update", "check")
        self.assertEqual(check["state"], "resolved", check)
        self.assertEqual(check["json"], UPDATE_INFO)

    def test_install_with_bad_signature_sends_progress_then_finished_then_rejects(self):
        install = self.report("update", "install")
        timeline = install["timeline"]
        self.assertEqual(install["state"], "resolved", install)  # the page's wait ended
        kinds = [t["kind"] for t in timeline]
        self.assertEqual(kinds[-1], "rejected", timeline)
        self.assertEqual(timeline[-1]["reason"], "The signature verification failed")
        events = [t["payload"] for t in timeline[:-1]]
        self.assertTrue(all(k == "event" for k in kinds[:-1]), kinds)
        self.assertEqual(events[-1], {"event": "finished", "chunkLength": 0, "downloaded": 0,
                                      "contentLength": None})
        progress = events[:-1]
        self.assertTrue(progress, "no progress event")
        total = 0
        for p in progress:
            self.assertEqual(list(p), ["event", "chunkLength", "downloaded", "contentLength"])
            total += p["chunkLength"]
            self.assertEqual((p["event"], p["downloaded"], p["contentLength"]), ("progress", total, PACKAGE_SIZE))
        self.assertEqual(total, PACKAGE_SIZE)

    def test_with_no_update_offered_check_is_null_and_install_rejects_without_events(self):
        none = self.report("update", "none")
        self.assertEqual(none["check"], resolved(None))
        self.assertEqual(none["install"]["timeline"],
                         [{"kind": "rejected", "reason": "Обновление больше не доступно"}])

    def test_every_invocation_of_a_long_run_and_of_a_burst_is_answered(self):
        # A lost or crossed answer leaves a call pending or gives it another
        # call's value; the page counts only boolean answers.
        self.assertEqual(self.report("load", "done"), {"ok": True})
        counts = self.report("load", "round")
        self.assertEqual(counts["failures"], [])
        self.assertEqual((counts["sequentialAnswered"], counts["concurrentAnswered"]),
                         (counts["sequential"], counts["concurrent"]), counts)
        self.assertGreaterEqual(counts["concurrent"], 100)


if __name__ == "__main__":
    unittest.main()
