"""The end-to-end tests' desktop: Xvfb, a private D-Bus session, openbox,
stand-ins for the tray watcher and the notification server, the local test
service, and the shell itself. Python standard library only (the stand-ins
run under a Python with GObject introspection, see standins.py).

Configuration comes from the environment that CTest sets (tests/e2e/
shell_tests.cmake):
  TAMO_E2E_SHELL      the shell built with a development configuration
  TAMO_E2E_ORIGIN     its service origin, https://localhost:<port>
  TAMO_E2E_CA_CERT    the certificate it trusts; made here, key beside it
  TAMO_E2E_PUBKEY     its update public key (base64 of a minisign .pub)
  TAMO_E2E_WORK       a folder for this run's files and logs
  TAMO_E2E_GI_PYTHON  the Python that runs standins.py
Anything missing is an error: the tier fails, it never skips.
"""

import json
import os
import pathlib
import re
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time
import urllib.parse
import urllib.request

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
SERVICE = ROOT / "tools" / "test-service" / "service.py"
sys.path.insert(0, str(ROOT / "tools" / "test-service"))
import dev_material  # noqa: E402

WINDOW_NAME = "^Tamo$"


class HarnessError(RuntimeError):
    pass


def need_env(name):
    value = os.environ.get(name, "")
    if not value:
        raise HarnessError(f"{name} is not set (run the e2e tier through CTest)")
    return value


def need_program(name):
    path = shutil.which(name)
    if not path:
        raise HarnessError(f"{name} not found: install it (scripts/debian-packages.txt)")
    return path


def wait_for(predicate, timeout, what, interval=0.1):
    """Polls until predicate() gives a true value, which it returns."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except (OSError, ValueError, HarnessError, subprocess.SubprocessError) as e:
            last_error = e
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise HarnessError(f"timed out after {timeout} s waiting for {what}{detail}")
        time.sleep(interval)


def stop(proc, grace=5):
    """Ends a child we started: SIGTERM, then SIGKILL after `grace` seconds."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def spawn(cmd, stdout=None, stderr=None, **kw):
    """Popen with stdout/stderr given as paths (appended to) or Popen values;
    the parent's copies of opened files are closed at once."""
    opened = []

    def target(where):
        if isinstance(where, (str, pathlib.Path)):
            opened.append(open(where, "ab"))
            return opened[-1]
        return where
    try:
        return subprocess.Popen(cmd, stdout=target(stdout), stderr=target(stderr), **kw)
    finally:
        for f in opened:
            f.close()


def stop_all(proc):
    stop(proc)
    for stream in (proc.stdin, proc.stdout, proc.stderr):
        if stream:
            stream.close()


def tail(path, lines=40):
    try:
        text = pathlib.Path(path).read_text(errors="replace").splitlines()
    except OSError:
        return ""
    return "\n".join(text[-lines:])


class Config:
    def __init__(self):
        self.shell = pathlib.Path(need_env("TAMO_E2E_SHELL"))
        if not os.access(self.shell, os.X_OK):
            raise HarnessError(f"the shell {self.shell} does not exist: build the dev configuration first")
        self.origin = need_env("TAMO_E2E_ORIGIN")
        match = re.fullmatch(r"https://localhost:(\d+)", self.origin)
        if not match:
            raise HarnessError(f"TAMO_E2E_ORIGIN must be https://localhost:<port>, not {self.origin}")
        self.port = int(match.group(1))
        self.ca_cert = pathlib.Path(need_env("TAMO_E2E_CA_CERT"))
        self.pubkey = need_env("TAMO_E2E_PUBKEY")
        self.work = pathlib.Path(need_env("TAMO_E2E_WORK"))
        self.gi_python = need_env("TAMO_E2E_GI_PYTHON")


class Desktop:
    """Xvfb + D-Bus session + openbox + stand-ins, and the environment that
    programs started on it get."""

    WAYLAND = False

    def __init__(self, work, screen="1600x1000"):
        self.work = pathlib.Path(work)
        self.screen = screen  # WIDTHxHEIGHT of the virtual display
        self.procs = []
        self.standins = None
        self.env = None

    TOOLS = ("Xvfb", "dbus-daemon", "openbox", "xdotool", "xprop", "xwininfo", "xclip")
    # The shell's output that fails a test: GLib's warnings and criticals
    # ("(ru.tamoapp.tamo:123): Gtk-WARNING **: ...", "GLib-GObject-CRITICAL
    # **: ..."). The engine's own processes write to the same stream and
    # name themselves ("(WebKitWebProcess:2): Gdk-WARNING **: Failed to read
    # portal settings"): what they say of the test session (no portal, no
    # accessibility bus) is not the shell's fault.
    GLIB_FAULT = re.compile(r"^(?!.*\(WebKit\w*Process:\d+\)).*-(WARNING|CRITICAL) \*\*.*$", re.MULTILINE)

    def start(self, gi_python):
        for tool in self.TOOLS:
            need_program(tool)
        self.work.mkdir(parents=True, exist_ok=True)
        home = self.work / "home"
        runtime = self.work / "runtime"
        for d in (home, runtime, home / ".config", home / ".local" / "share", home / ".cache"):
            d.mkdir(parents=True, exist_ok=True)
        os.chmod(runtime, 0o700)
        self.home = home
        self.runtime = runtime
        self._install_browser(home)
        # Downloads skip the save dialog and land here; a file of the same
        # name is there already and must survive.
        self.downloads = self.work / "downloads"
        self.downloads.mkdir(exist_ok=True)
        (self.downloads / "report.txt").write_text("mine\n")

        display_env = self._start_display()

        bus_config = self.work / "session.conf"
        bus_config.write_text(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        bus = spawn(["dbus-daemon", "--config-file", str(bus_config), "--nofork", "--print-address=1"],
                    stdout=subprocess.PIPE, stderr=self.log("dbus"), text=True)
        self.procs.append(bus)
        address = self._bus_address(bus)
        # A system bus of its own, where the stand-in NetworkManager says
        # whether the network is up, as on a desktop that runs it.
        system_bus = spawn(["dbus-daemon", "--config-file", str(bus_config), "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=self.log("dbus-system"), text=True)
        self.procs.append(system_bus)
        system_address = self._bus_address(system_bus)

        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND", "SWAYSOCK")) and k not in ("DISPLAY", "DESKTOP_STARTUP_ID")}
        env.update({
            "DBUS_SESSION_BUS_ADDRESS": address,
            "DBUS_SYSTEM_BUS_ADDRESS": system_address,
            "HOME": str(home),
            "XDG_RUNTIME_DIR": str(runtime),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local" / "share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "GSETTINGS_BACKEND": "memory",
            "GIO_USE_VFS": "local",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "LANG": "C.UTF-8",
            "TAMO_TEST_ONLY_DOWNLOAD_DIR": str(self.downloads),
        })
        env.update(display_env)
        self.env = env
        self._start_window_manager()

        self.gi_python = gi_python
        self.start_standins()
        return self

    def _start_display(self):
        """Starts the display server; gives the environment that reaches it."""
        # Xvfb picks a free display itself and tells which.
        read_fd, write_fd = os.pipe()
        xvfb = spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen + "x24", "-nolisten", "tcp",
                      "-noreset"], pass_fds=(write_fd,), stdout=self.log("xvfb"), stderr=subprocess.STDOUT)
        os.close(write_fd)
        self.procs.append(xvfb)
        # It writes the number and then a newline; the pipe stays open until
        # both are read, or the second write would fail and end it.
        text = b""
        deadline = time.monotonic() + 30
        while not text.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            piece = os.read(read_fd, 64) if ready else b""
            if not piece:
                break
            text += piece
        os.close(read_fd)
        number = text.decode().strip()
        if not text.endswith(b"\n") or not number.isdigit():
            raise HarnessError("Xvfb did not start:\n" + tail(self.work / "xvfb.log"))
        return {"DISPLAY": ":" + number, "GDK_BACKEND": "x11", "XDG_CURRENT_DESKTOP": "openbox"}

    def _start_window_manager(self):
        self.procs.append(spawn(["openbox", "--sm-disable"], env=self.env, stdout=self.log("openbox"),
                                stderr=subprocess.STDOUT))
        wait_for(lambda: self.xdotool("get_num_desktops").strip(), 30, "openbox to manage the screen")

    def _bus_address(self, bus):
        ready, _, _ = select.select([bus.stdout], [], [], 30)
        address = bus.stdout.readline().strip() if ready else ""
        if not address:
            raise HarnessError("dbus-daemon did not start:\n" + tail(self.work / "dbus.log"))
        return address

    def start_standins(self):
        standins = spawn([self.gi_python, str(HERE / "standins.py")], env=self.env, text=True,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log("standins"))
        self.procs.append(standins)
        self.standins = standins
        first = self._read_answer(30)
        if not first.get("ready"):
            raise HarnessError(f"the D-Bus stand-ins did not start: {first}\n" + tail(self.work / "standins.log"))

    def stop_standins(self):
        """As a desktop whose panel has not started yet (or has gone)."""
        stop_all(self.standins)
        self.procs.remove(self.standins)
        self.standins = None

    def log(self, name):
        return self.work / f"{name}.log"

    def stop(self):
        for proc in reversed(self.procs):
            stop_all(proc)
        self.procs.clear()

    # -- stand-ins -----------------------------------------------------------
    def _read_answer(self, timeout):
        ready, _, _ = select.select([self.standins.stdout], [], [], timeout)
        line = self.standins.stdout.readline() if ready else ""
        if not line:
            raise HarnessError("the D-Bus stand-ins gave no answer:\n" + tail(self.work / "standins.log"))
        return json.loads(line)

    def standin(self, op, **args):
        # Numbered, so that the answer to a command given up on (timed out)
        # is never taken for the answer to the next one.
        self.command_id = getattr(self, "command_id", 0) + 1
        self.standins.stdin.write(json.dumps({"op": op, "id": self.command_id, **args}) + "\n")
        self.standins.stdin.flush()
        deadline = time.monotonic() + 20
        answer = self._read_answer(20)
        while answer.get("id") != self.command_id:
            answer = self._read_answer(max(0.0, deadline - time.monotonic()))
        if not answer.get("ok"):
            raise HarnessError(f"stand-in {op}: {answer.get('error')}")
        return answer

    def tray_items(self):
        return self.standin("items")["items"]

    # The item registers before its menu is exported on the bus; a panel
    # reads the menu when it is opened, so these wait for it a little.
    def tray_menu(self):
        return wait_for(lambda: self.standin("menu")["menu"], 10, "the tray menu")

    def click_menu(self, label):
        return wait_for(lambda: self.standin("click", label=label), 10, f"the menu item {label}")

    def notifications(self):
        return self.standin("notifications")["notifications"]

    # -- the default browser ----------------------------------------------------
    def _install_browser(self, home):
        """A stand-in web browser, the session's default for http and https
        addresses: it writes each address it is asked to open to a file."""
        self.browser_log = self.work / "browser.log"
        self.browser_log.write_text("")
        script = self.work / "browser.sh"
        script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.browser_log}'\n")
        os.chmod(script, 0o755)
        apps = home / ".local" / "share" / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        (apps / "tamo-e2e-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=E2E browser\n"
            f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        (home / ".config" / "mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/http=tamo-e2e-browser.desktop\n"
            "x-scheme-handler/https=tamo-e2e-browser.desktop\n")

    def browser_opened(self):
        return self.browser_log.read_text().splitlines()

    def invoke_action(self, notification_id, key):
        self.standin("invoke_action", id=notification_id, key=key)

    def shown_items(self):
        return self.standin("shown_items")["shown_items"]

    def network(self, up):
        """NetworkManager's state changes (the stand-in's on the system bus)."""
        self.standin("network", up=up)

    def tray_activate(self, secondary=False):
        self.standin("secondary_activate" if secondary else "activate")

    # -- accessibility --------------------------------------------------------------
    def start_accessibility(self):
        """The desktop's accessibility bus, as a session with a screen
        reader runs it: at-spi2-core's bus launcher on the session bus, the
        registry on the bus it launches. Programs started afterwards show
        their widgets there (the desktop leaves it off otherwise)."""
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if not os.access(launcher, os.X_OK):
            raise HarnessError(f"{launcher} not found: install at-spi2-core (scripts/debian-packages.txt)")
        self.procs.append(spawn([launcher, "--launch-immediately"], env=self.env, stdout=self.log("at-spi"),
                                stderr=subprocess.STDOUT))
        for name in ("NO_AT_BRIDGE", "GTK_A11Y"):
            self.env.pop(name, None)
        wait_for(lambda: self.a11y("ready"), 30, "the accessibility bus")

    def a11y(self, *args):
        """One question to AT-SPI (a11y_probe.py), as a screen reader asks it."""
        result = subprocess.run([self.gi_python, str(HERE / "a11y_probe.py"), *map(str, args)], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        lines = result.stdout.strip().splitlines()
        if not lines:
            raise HarnessError(f"a11y_probe.py {' '.join(map(str, args))}: {result.stderr.strip()}")
        answer = json.loads(lines[-1])
        if not answer.get("ok"):
            raise HarnessError(f"a11y_probe.py {' '.join(map(str, args))}: {answer.get('error')}")
        return answer

    # -- X ------------------------------------------------------------------------
    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=20)
        if check and result.returncode != 0:
            raise HarnessError(f"xdotool {' '.join(args)}: {result.stderr.strip() or result.returncode}")
        return result.stdout

    def windows(self, visible_only):
        args = ["search"] + (["--onlyvisible"] if visible_only else []) + ["--name", WINDOW_NAME]
        return [int(w) for w in self.xdotool(*args, check=False).split()]

    def active_window(self):
        out = self.xdotool("getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", str(window))
        size = re.search(r"Geometry:\s*(\d+)x(\d+)", out)
        return (int(size.group(1)), int(size.group(2))) if size else None

    def pixel(self, window, x, y):
        """The colour (r, g, b) on screen at (x, y) of the window's client area."""
        code = ("import sys, gi\n"
                "gi.require_version('Gdk', '3.0'); gi.require_version('GdkX11', '3.0')\n"
                "from gi.repository import Gdk, GdkX11\n"
                "w = GdkX11.X11Window.foreign_new_for_display(Gdk.Display.get_default(), int(sys.argv[1]))\n"
                "pb = Gdk.pixbuf_get_from_window(w, int(sys.argv[2]), int(sys.argv[3]), 1, 1)\n"
                "print(*pb.get_pixels()[:3])\n")
        result = subprocess.run([self.gi_python, "-c", code, str(window), str(x), str(y)], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)
        if result.returncode != 0:
            raise HarnessError(f"cannot read the screen: {result.stderr.strip()}")
        return tuple(int(v) for v in result.stdout.split())

    def close_window(self, window):
        """Alt+F4 on the focused window: the window manager's close request."""
        self.xdotool("windowactivate", "--sync", str(window))
        self.xdotool("key", "--clearmodifiers", "alt+F4")

    def minimize(self, window):
        self.xdotool("windowminimize", "--sync", str(window))

    def frame_geometry(self, window):
        """(x, y, width, height) of the window with the window manager's
        frame: the client's place on the screen (xwininfo; xdotool counts a
        reparented window's offset twice) and the frame extents the window
        manager announces."""
        def run(*cmd):
            return subprocess.run(cmd, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  timeout=20, check=True).stdout
        info = run("xwininfo", "-id", str(window))
        x, y, w, h = (int(re.search(rf"{label}:\s*(-?\d+)", info).group(1))
                      for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        extents = run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        left, right, top, bottom = ([int(n) for n in re.findall(r"\d+", extents.split("=", 1)[1])][:4]
                                    if "=" in extents else (0, 0, 0, 0))
        return x - left, y - top, w + left + right, h + top + bottom

    # -- the same steps on either display server (WaylandDesktop has its own) --
    def focused_title(self):
        window = self.active_window()
        return self.xdotool("getwindowname", str(window), check=False).strip() if window else None

    def focus_title(self, title):
        found = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False).split()
        if not found:
            raise HarnessError(f"no window titled {title}")
        self.xdotool("windowactivate", "--sync", found[0])

    def close_title(self, title):
        found = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False).split()
        if not found:
            raise HarnessError(f"no window titled {title}")
        self.close_window(int(found[0]))

    def shown_titles(self):
        return [self.xdotool("getwindowname", w, check=False).strip()
                for w in self.xdotool("search", "--onlyvisible", "--name", ".", check=False).split()]

    def frame_of_title(self, title):
        found = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False).split()
        return self.frame_geometry(int(found[0])) if found else None

    def output_size(self):
        return tuple(int(n) for n in self.screen.split("x"))

    def press_key(self):
        self.xdotool("key", "Return")

    def keys(self, window, *keys):
        """Key presses to the window, made active first."""
        self.xdotool("windowactivate", "--sync", str(window))
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def type_text(self, window, text):
        self.xdotool("windowactivate", "--sync", str(window))
        self.xdotool("type", "--delay", "50", text)

    def click(self, window, x, y):
        """A real left click at (x, y) inside the window's client area."""
        self.xdotool("windowactivate", "--sync", str(window))
        self.xdotool("mousemove", "--window", str(window), str(x), str(y))
        self.xdotool("click", "1")

    def send_keys(self, *keys):
        """Key presses ("ctrl+v", "Tab") to the window that has the focus."""
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def send_text(self, text):
        self.xdotool("type", "--delay", "50", text)

    # -- the clipboard, as another program of the session uses it ------------------
    def _clipboard_owner(self, mime):
        return ["xclip", "-quiet", "-selection", "clipboard", "-t", mime or "UTF8_STRING", "-i"]

    def _clipboard_reader(self, mime):
        return ["xclip", "-selection", "clipboard", "-t", mime or "UTF8_STRING", "-o"]

    def put_clipboard(self, data, mime=None):
        """Another program takes the clipboard with data (text without a
        type) and serves it until something else takes it."""
        owner = spawn(self._clipboard_owner(mime), env=self.env, stdin=subprocess.PIPE,
                      stdout=self.log("clipboard"), stderr=subprocess.STDOUT)
        self.procs.append(owner)
        owner.stdin.write(data)
        owner.stdin.close()

    def read_clipboard(self, mime=None):
        """What another program gets from the clipboard (text without a
        type); None while nothing of the type is there."""
        result = subprocess.run(self._clipboard_reader(mime), env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=20)
        return result.stdout if result.returncode == 0 else None


class WaylandDesktop(Desktop):
    """The same session on a Wayland compositor: sway, headless (Debian's,
    wlroots), instead of Xvfb and openbox. Its window tree (swaymsg) tells
    which window has the focus; grim takes screenshots; wtype types through
    the virtual keyboard, which gives the focused program the input serial a
    valid activation token needs.

    Like the desktops that keep a new window from taking the focus unasked,
    it maps a Tamo window without the focus; only an activation with a valid
    token (focus_on_window_activation focus) brings it forward. Tamo floats,
    as on a desktop that is not tiling, so it takes its own size.

    sway refuses to run as root (it must be able to drop privileges for
    good), and CI runs as root: it then runs as "nobody", with its own
    runtime folder, whose socket is linked into the session's."""

    WAYLAND = True
    TOOLS = ("sway", "swaymsg", "grim", "wtype", "wl-copy", "wl-paste", "dbus-daemon", "setpriv")

    def _start_display(self):
        sway_dir = self.work / "sway-runtime"
        sway_dir.mkdir(exist_ok=True)
        config = self.work / "sway.config"
        config.write_text(
            f"output HEADLESS-1 resolution {self.screen}\n"
            "focus_on_window_activation focus\n"
            "no_focus [title=\"^Tamo$\"]\n"
            "for_window [title=\"^Tamo$\"] floating enable\n"
            "default_border normal\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(sway_dir), "XDG_RUNTIME_DIR": str(sway_dir),
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        cmd = ["sway", "-c", str(config)]
        if os.geteuid() == 0:
            import pwd
            nobody = pwd.getpwnam("nobody")
            os.chown(sway_dir, nobody.pw_uid, nobody.pw_gid)
            os.chmod(sway_dir, 0o711)
            os.chmod(config, 0o644)
            cmd = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups", *cmd]
        else:
            os.chmod(sway_dir, 0o700)
        sway = spawn(cmd, env=env, stdout=self.log("sway"), stderr=subprocess.STDOUT)
        self.procs.append(sway)

        def ready():
            if sway.poll() is not None:
                raise HarnessError("sway ended:\n" + tail(self.log("sway")))
            sockets = [p for p in sway_dir.glob("wayland-*") if not p.name.endswith(".lock")]
            ipc = list(sway_dir.glob("sway-ipc.*.sock"))
            return (sockets[0], ipc[0]) if sockets and ipc else None
        socket, ipc = wait_for(ready, 30, "sway to start")
        (self.runtime / socket.name).symlink_to(socket)
        return {"WAYLAND_DISPLAY": socket.name, "SWAYSOCK": str(ipc), "GDK_BACKEND": "wayland",
                "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "sway"}

    def _start_window_manager(self):
        wait_for(lambda: self.swaymsg("-t", "get_outputs"), 30, "sway to answer")
        # A keyboard that stays, as a desktop's does. Without one the seat
        # has no keyboard until a wtype run adds its own, and programs learn
        # of it only after that run's keys have gone by (and lose it when
        # wtype ends): its key presses would get lost.
        self.procs.append(spawn(["wtype", "-s", str(24 * 3600 * 1000)], env=self.env, stdout=self.log("keyboard"),
                                stderr=subprocess.STDOUT))

    def swaymsg(self, *args):
        result = subprocess.run(["swaymsg", *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=20)
        if result.returncode != 0:
            raise HarnessError(f"swaymsg {' '.join(args)}: {result.stderr.strip() or result.stdout.strip()}")
        return json.loads(result.stdout) if result.stdout.strip() else None

    def views(self):
        """Every window on the screen: sway's tree nodes with a program behind them."""
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree"))
        return found

    def view(self, title):
        found = [v for v in self.views() if v.get("name") == title]
        return found[0] if found else None

    def focused_title(self):
        found = [v for v in self.views() if v.get("focused")]
        return found[0].get("name") if found else None

    def screenshot(self, name):
        path = self.work / f"{name}.png"
        subprocess.run(["grim", str(path)], env=self.env, check=True, timeout=30,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return path

    def press_key(self):
        subprocess.run(["wtype", "-k", "Return"], env=self.env, check=True, timeout=20)

    def send_keys(self, *keys):
        for key in keys:
            *modifiers, name = key.split("+")
            args = [a for m in modifiers for a in ("-M", m)] + ["-k", name] + [a for m in modifiers for a in ("-m", m)]
            # The engine acts on an editing shortcut (Ctrl+V, Ctrl+C) typed
            # through wtype's keyboard only once another key event follows
            # from that keyboard, as one always does from a user's: a Shift
            # press, which edits nothing.
            subprocess.run(["wtype", *args, "-k", "Shift_L"], env=self.env, check=True, timeout=20)

    def send_text(self, text):
        subprocess.run(["wtype", "-d", "50", text], env=self.env, check=True, timeout=60)

    # wl-clipboard's programs take and read the selection through the
    # compositor's data-control protocol, without a window of their own.
    def _clipboard_owner(self, mime):
        return ["wl-copy", "--foreground"] + (["--type", mime] if mime else [])

    def _clipboard_reader(self, mime):
        return ["wl-paste", "--no-newline", "--type", mime or "text/plain;charset=utf-8"]

    def focus_title(self, title):
        self.swaymsg(f'[title="^{title}$"]', "focus")

    def close_title(self, title):
        # xdg-toplevel's close: the title bar's close button.
        self.swaymsg(f'[title="^{title}$"]', "kill")

    def shown_titles(self):
        return [v.get("name") for v in self.views()]

    def frame_of_title(self, title):
        """(x, y, width, height) of the window with its title bar."""
        v = self.view(title)
        if not v:
            return None
        r = v["rect"]  # a floating window's rect holds its title bar and border
        return r["x"], r["y"], r["width"], r["height"]


class Launcher:
    """Another program's window (launcher.py), which has the focus and
    launches Tamo as a desktop's launcher does: on a key press it asks the
    display for an activation token (GDK's launch context: xdg-activation
    on Wayland, a startup id with the key's time on X11)."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.proc = spawn([desktop.gi_python, str(HERE / "launcher.py")], env=desktop.env, text=True,
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=desktop.log("launcher"))
        desktop.procs.append(self.proc)
        self._answer(30, "ready")

    def _answer(self, timeout, key):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        line = self.proc.stdout.readline() if ready else ""
        if not line:
            raise HarnessError("the launcher window gave no answer:\n" + tail(self.desktop.log("launcher")))
        answer = json.loads(line)
        if key not in answer:
            raise HarnessError(f"the launcher window answered {answer}, not {key}")
        return answer[key]

    def token(self, press_key):
        """A token for the next start: asked for, then a key pressed in the
        focused launcher window."""
        self.proc.stdin.write('{"op": "token"}\n')
        self.proc.stdin.flush()
        self._answer(10, "waiting")
        # A key typed through a new virtual keyboard can be lost while the
        # program takes its keymap: the user presses again. Keys after the
        # one that answered find nothing waiting and change nothing.
        deadline = time.monotonic() + 60
        token = None
        while token is None:
            press_key()
            ready, _, _ = select.select([self.proc.stdout], [], [], 5)
            if ready:
                token = self._answer(1, "token")
            elif time.monotonic() > deadline:
                raise HarnessError("the launcher window took no key press:\n" + tail(self.desktop.log("launcher")))
        if not token:
            raise HarnessError("the display gave the launcher no activation token")
        return token


class Service:
    """The local test service on the port of the shell's built-in origin."""

    def __init__(self, config, work):
        self.config = config
        self.work = pathlib.Path(work)
        self.proc = None
        self.ssl = None

    def prepare(self):
        """The certificate the shell trusts and the service's data, without
        the service (a shell may start before it)."""
        data = self.work / "service-data"
        cert, key = dev_material.make_certs(self.config.ca_cert.parent, days=2)
        if cert != self.config.ca_cert:
            shutil.copyfile(cert, self.config.ca_cert)
        dev_material.make_site_data(data, self.config.pubkey)
        return data, cert, key

    def start(self):
        data, cert, key = self.prepare()
        probe = socket.socket()
        try:
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            probe.bind(("127.0.0.1", self.config.port))
        except OSError as e:
            raise HarnessError(f"port {self.config.port} of the dev origin is taken ({e}): "
                               "is ./run or another e2e run active?")
        finally:
            probe.close()
        port_file = self.work / "service.port"
        port_file.unlink(missing_ok=True)
        self.proc = spawn([sys.executable, str(SERVICE), "--cert", str(cert), "--key", str(key),
                           "--data", str(data), "--port", str(self.config.port), "--port-file", str(port_file),
                           "--lifetime", "1800"],
                          stdout=self.work / "service.log", stderr=subprocess.STDOUT)
        wait_for(lambda: port_file.exists() or self.proc.poll() is not None, 30, "the test service")
        if self.proc.poll() is not None:
            raise HarnessError("the test service did not start:\n" + tail(self.work / "service.log"))
        self.ssl = ssl.create_default_context(cafile=str(cert))
        return self

    def stop(self):
        stop(self.proc)

    def get(self, path):
        with urllib.request.urlopen(self.config.origin + path, context=self.ssl, timeout=10) as r:
            body = r.read()
        return json.loads(body) if body else None

    def control(self, **query):
        return self.get("/e2e/control?" + urllib.parse.urlencode(query, doseq=True))

    def reports(self, name=None, since=0):
        query = {"since": since}
        if name:
            query["name"] = name
        return self.get("/e2e/reports?" + urllib.parse.urlencode(query))

    def last_seq(self):
        found = self.reports()
        return found[-1]["seq"] if found else 0

    def page_loads(self, since=0):
        return [r for r in self.reports("page", since) if r.get("event") == "load"]

    def wait_page_load(self, since, timeout=30, href=None):
        """The first page load after `since` (whose address is `href` if given)."""
        def found():
            for r in self.page_loads(since):
                if href is None or r.get("href") == href:
                    return r
            return None
        return wait_for(found, timeout, f"the page to load {href or ''}".strip())


class Shell:
    """One process of the shell."""

    count = 0

    def __init__(self, config, desktop, args=(), name=None, env=None):
        Shell.count += 1
        self.name = name or f"shell-{Shell.count}"
        self.out_path = desktop.work / f"{self.name}.out.log"
        self.err_path = desktop.work / f"{self.name}.err.log"
        # What the shell does on its own (recovery's steps), which it never
        # says on standard error: test builds write it here.
        self.trace_path = desktop.work / f"{self.name}.trace.log"
        env = dict(env or desktop.env, TAMO_TEST_ONLY_TRACE=str(self.trace_path))
        self.proc = spawn([str(config.shell), *args], env=env, cwd=desktop.work,
                          stdin=subprocess.DEVNULL, stdout=self.out_path, stderr=self.err_path)

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{self.name} did not end within {timeout} s")

    def stderr(self):
        return pathlib.Path(self.err_path).read_text(errors="replace")

    def glib_faults(self):
        """GLib's warnings and criticals the shell printed: each one a fault."""
        return [m.group(0) for m in Desktop.GLIB_FAULT.finditer(self.stderr())]

    def trace(self):
        path = pathlib.Path(self.trace_path)
        return path.read_text(errors="replace") if path.exists() else ""

    def own_lines(self):
        """The lines of standard error that are the shell's own (GTK and
        WebKit write theirs too)."""
        return [line for line in self.stderr().splitlines() if line.startswith("tamo")]

    def stop(self):
        stop(self.proc)

    def logs(self):
        return (f"--- {self.name} stdout\n{tail(self.out_path)}\n"
                f"--- {self.name} stderr\n{tail(self.err_path)}\n"
                f"--- {self.name} trace\n{tail(self.trace_path)}")


class World:
    """Everything a test module needs, started once per module."""

    def __init__(self, name, screen="1600x1000", desktop=None):
        self.config = Config()
        self.work = self.config.work / name
        if self.work.exists():
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)
        self.desktop = (desktop or Desktop)(self.work, screen)
        self.service = Service(self.config, self.work)
        self.shells = []

    def start(self, with_service=True):
        try:
            if with_service:
                self.service.start()
            else:
                self.service.prepare()
            self.desktop.start(self.config.gi_python)
        except BaseException:
            self.stop()
            raise
        return self

    def shell(self, *args, without_display=False, activation_token=None, env=None):
        if without_display:  # as from a terminal outside the desktop session
            env = {k: v for k, v in (env or self.desktop.env).items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        if activation_token:  # as a launcher starts it
            env = dict(env or self.desktop.env)
            env["XDG_ACTIVATION_TOKEN" if self.desktop.WAYLAND else "DESKTOP_STARTUP_ID"] = activation_token
        shell = Shell(self.config, self.desktop, args, env=env)
        self.shells.append(shell)
        return shell

    def stop(self):
        for shell in self.shells:
            shell.stop()
        self.desktop.stop()
        self.service.stop()

    def logs(self):
        parts = [s.logs() for s in self.shells]
        parts.append("--- service\n" + tail(self.work / "service.log", 20))
        return "\n".join(parts)

    # -- shared steps ---------------------------------------------------------------
    def main_window(self, visible=True, timeout=30):
        found = wait_for(lambda: self.desktop.windows(visible_only=visible), timeout,
                         "a visible window titled Tamo" if visible else "a window titled Tamo")
        return found[0]

    def wait_hidden(self, timeout=15):
        wait_for(lambda: not self.desktop.windows(visible_only=True), timeout, "the window to be hidden")

    def wait_tray(self, timeout=30):
        return wait_for(lambda: self.desktop.tray_items(), timeout, "the tray item to register")

    def quit_by_menu(self, shell, timeout=20):
        self.wait_tray()
        self.desktop.click_menu("Выйти")
        code = shell.wait(timeout)
        # A GLib warning or critical is a fault of the shell's, even when
        # everything else went right.
        faults = shell.glib_faults()
        if faults:
            raise HarnessError(f"{shell.name} printed GLib warnings or criticals:\n" + "\n".join(faults))
        return code


class E2ETestCase:
    """Mixin for unittest.TestCase classes of the tier: after a failing test,
    the logs of the shells and the service go to standard error."""

    world = None

    def run(self, result=None):
        before = len(result.failures) + len(result.errors) if result else 0
        outcome = super().run(result)
        if result is not None and len(result.failures) + len(result.errors) > before and self.world:
            print("\n" + self.world.logs(), file=sys.stderr)
        return outcome


def descendants(pid):
    """The processes below `pid`, read from /proc: (pid, name) pairs, parents first."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # "pid (name) state ppid ...": the name may hold spaces and parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(entry.name), name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child[0])
    return found


def web_processes(shell):
    """The shell's WebKit web processes (inside WebKit's sandbox as well)."""
    # The kernel keeps 15 characters of a process's name.
    return [pid for pid, name in descendants(shell.proc.pid) if name.startswith("WebKitWebProces")]
