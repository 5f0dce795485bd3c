"""Another program's window on the test desktop, which launches Tamo as a
desktop's launcher (a panel, a browser that opens a tamo: link) does. Run
with a Python that has GObject introspection (python3-gi).

Commands on standard input, one JSON object per line; answers on standard
output, one JSON object per line:
  {"op": "token"}   answers {"waiting": true}; on the next key press in the
                    window, {"token": T}: the token GDK's launch context
                    gets for a program started now (an xdg-activation token
                    on Wayland, made with the key press's serial; a startup
                    id with its time on X11). Empty when it gave none.
It answers {"ready": true} once its window is shown.
"""

import json
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

TITLE = "Other window"
waiting = []


def answer(**value):
    print(json.dumps(value), flush=True)


def on_key(_window, event):
    if not waiting:
        return False
    waiting.pop(0)
    context = Gdk.Display.get_default().get_app_launch_context()
    context.set_timestamp(event.time)
    info = Gio.AppInfo.create_from_commandline("tamo", "Tamo", Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION)
    answer(token=context.get_startup_notify_id(info, []) or "")
    return True


def on_command(_source, _condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    if json.loads(line).get("op") == "token":
        waiting.append(True)
        answer(waiting=True)
    return True


window = Gtk.Window(title=TITLE)
window.set_default_size(500, 400)
window.connect("key-press-event", on_key)
window.connect("destroy", lambda _w: Gtk.main_quit())
GLib.io_add_watch(sys.stdin, GLib.IO_IN, on_command)
window.show_all()
answer(ready=True)
Gtk.main()
