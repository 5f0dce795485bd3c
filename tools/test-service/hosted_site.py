"""The hosted page of the local test service, and the routes the end-to-end
tests use to steer it and to read back what the pages saw.

Mixed into the service's request handler (service.py). Routes:

  GET  /                     the messenger app (also /?chat=ID, /?sticker=ID)
  GET  /c/<id>, /join/<id>   the app, on its channel and invitation pages
  GET  /static/<file>        the app's scripts and style
  GET  /e2e/<scenario>       a scenario page: runs its checks in the page and
                             reports them (see site/static/e2e.js)
  POST /e2e/report           a page's observation, a JSON object with "name"
  GET  /e2e/reports          the observations so far (and every request for
                             the app page, named "request"); ?name=N keeps those of
                             one name, ?since=S those after sequence number S
  GET  /e2e/control          ?open=PATH: the next plain "/" answers with a
                             redirect to PATH (once); ?update=SCENARIO plus the
                             /update/ route's query keys: what /api/updates
                             answers from now on; ?clear=1 forgets the reports;
                             ?press=BUTTON: the next load of the app presses
                             that button of its update panel (once): "install"; ?fail=STATUS:
                             every request for the app page answers
                             STATUS from now on (?fail= answers it again);
                             ?stay=PATH: every load of the app page, at any of
                             its addresses, answers with a redirect to PATH
                             (?stay= ends it; a long run keeps its scenario
                             page through deep links and reloads)
  GET  /e2e/press            the button to press, and forgets it (the app asks
                             on every load)
  GET  /e2e/state            the control state, as JSON
  GET  /api/updates/<target>/<arch>/<version>
                             the shell's update endpoint: the /update/ route
                             with the scenario set through /e2e/control

The update offer starts as a "flat" release 1.8.0 with notes and a date,
whose package is tamo-update.bin from --data (dev_material.py writes it).
"""

import json
import pathlib
import ssl
import threading
import time
import urllib.parse

SITE = pathlib.Path(__file__).resolve().parent / "site"

DEFAULT_UPDATE = {
    "scenario": "flat",
    "query": {
        "version": ["1.8.0"],
        "package": ["tamo-update.bin"],
        "notes": ["Faster start, and stickers in search."],
        "date": ["2024-05-01T09:05:07.250+03:00"],
    },
}

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".json": "application/json",
}

# Scenario pages that are served with extra headers.
SCENARIO_HEADERS = {
    # The page's content policy forbids every request to other origins, the
    # shell's IPC address included: invocations must take the message channel.
    "fallback": [("Content-Security-Policy", "connect-src 'self'")],
}

REPORT_LIMIT = 1 << 20  # bytes of one report


class _State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reports = []  # dicts with "seq" and "time" added
        self.next_seq = 1
        self.open_once = None
        self.press_once = None
        self.fail_status = None
        self.stay = None
        self.update = json.loads(json.dumps(DEFAULT_UPDATE))

    def snapshot(self):
        with self.lock:
            return {"open": self.open_once, "press": self.press_once, "fail": self.fail_status, "stay": self.stay,
                    "update": self.update,
                    "reports": len(self.reports)}


STATE = _State()


class HostedSite:
    """Routes of the hosted page; the handler's do_GET finds them by name."""

    # -- helpers -------------------------------------------------------------
    def _site_file(self, relative):
        path = (SITE / relative).resolve()
        if SITE not in path.parents or not path.is_file():
            return None
        return path

    def _send_site_file(self, relative, headers=()):
        path = self._site_file(relative)
        if path is None:
            return self.send_body(404, b"no such page")
        content_type = CONTENT_TYPES.get(path.suffix, "application/octet-stream")
        self.send_body(200, path.read_bytes(), content_type,
                       headers=[("Cache-Control", "no-store"), *headers])

    def _send_app(self):
        # Every request for the app page is kept as a report named "request":
        # a navigation that a later one overtakes never reports its load, but
        # its request was made.
        with STATE.lock:
            STATE.reports.append({"name": "request", "path": self.path, "seq": STATE.next_seq, "time": time.time()})
            STATE.next_seq += 1
            failing = STATE.fail_status
            stay = STATE.stay
        if failing:
            return self.send_body(failing, b"status %d" % failing, headers=[("Cache-Control", "no-store")])
        if stay:
            return self.redirect(stay)
        self._send_site_file("index.html")

    # -- the app -------------------------------------------------------------
    def route_(self, parts, query):
        if parts and parts != [""]:
            return self.send_body(404, b"no such page")
        if not query:
            with STATE.lock:
                target, STATE.open_once = STATE.open_once, None
            if target:
                return self.redirect(target)
        self._send_app()

    def route_c(self, parts, _query):
        if len(parts) != 1 or not parts[0]:
            return self.send_body(404, b"expected /c/<id>")
        self._send_app()

    def route_join(self, parts, _query):
        if len(parts) != 1 or not parts[0]:
            return self.send_body(404, b"expected /join/<id>")
        self._send_app()

    def route_files(self, parts, _query):
        """/files/<name>: a small text file sent as an attachment named <name>."""
        if len(parts) != 1 or not parts[0]:
            return self.send_body(404, b"expected /files/<name>")
        name = urllib.parse.unquote(parts[0])
        self.send_body(200, f"Tamo test file {name}\n".encode(), "application/octet-stream",
                       headers=[("Content-Disposition", f'attachment; filename="{name}"'),
                                ("Cache-Control", "no-store")])

    def route_static(self, parts, _query):
        self._send_site_file("static/" + "/".join(parts))

    # -- scenario pages and reports -----------------------------------------
    def route_e2e(self, parts, query):
        name = parts[0] if parts else ""
        if name == "reports":
            return self._send_reports(query)
        if name == "control":
            return self._control(query)
        if name == "state":
            return self.send_json(STATE.snapshot())
        if name == "press":
            with STATE.lock:
                button, STATE.press_once = STATE.press_once, None
            return self.send_json({"press": button})
        if not name or self._site_file("e2e.html") is None:
            return self.send_body(404, b"no such scenario")
        self._send_site_file("e2e.html", SCENARIO_HEADERS.get(name, ()))

    def _send_reports(self, query):
        name = query.get("name", [None])[0]
        since = int(query.get("since", ["0"])[0] or 0)
        with STATE.lock:
            found = [r for r in STATE.reports
                     if r["seq"] > since and (name is None or r.get("name") == name)]
        self.send_json(found)

    def _control(self, query):
        with STATE.lock:
            if "open" in query:
                STATE.open_once = query["open"][0] or None
            if "stay" in query:
                STATE.stay = query["stay"][0] or None
            if "press" in query:
                STATE.press_once = query["press"][0] or None
            if "fail" in query:
                value = query["fail"][0]
                STATE.fail_status = int(value) if value.isdigit() else None
            if "update" in query:
                rest = {k: v for k, v in query.items() if k not in ("update", "open", "clear", "press", "fail", "stay")}
                STATE.update = {"scenario": query["update"][0], "query": rest}
            if query.get("clear", [""])[0] == "1":
                STATE.reports.clear()
        self.send_json(STATE.snapshot())

    def do_POST(self):
        try:
            self._post()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def _post(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        if length > REPORT_LIMIT:
            self.close_connection = True
            return self.send_body(413, b"too large")
        body = self.rfile.read(length)
        if url.path != "/e2e/report":
            return self.send_body(404, b"no such route")
        try:
            report = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return self.send_body(400, b"expected a JSON object")
        if not isinstance(report, dict) or not isinstance(report.get("name"), str):
            return self.send_body(400, b"expected a JSON object with a name")
        with STATE.lock:
            report["seq"] = STATE.next_seq
            report["time"] = time.time()
            STATE.next_seq += 1
            STATE.reports.append(report)
        self.send_json({"seq": report["seq"]})

    # -- the shell's update endpoint ----------------------------------------
    def route_api(self, parts, _query):
        if len(parts) != 4 or parts[0] != "updates":
            return self.send_body(404, b"expected /api/updates/<target>/<arch>/<version>")
        with STATE.lock:
            offer = json.loads(json.dumps(STATE.update))
        self.route_update([offer["scenario"], *parts[1:]], offer["query"])
