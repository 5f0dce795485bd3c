"""Stand-ins for the desktop's D-Bus services, for the end-to-end tests.

Run with a Python that has GObject introspection (Debian: python3-gi) on the
test's private session bus. Owns:
  - org.kde.StatusNotifierWatcher: records the tray items that register, as
    a panel would;
  - org.freedesktop.Notifications: records every Notify call;
  - org.freedesktop.FileManager1: records every ShowItems call;
and on the private system bus (DBUS_SYSTEM_BUS_ADDRESS):
  - org.freedesktop.NetworkManager: the state and connectivity that GLib's
    network monitor reads, as NetworkManager gives them (connected at the
    start);
and takes commands on standard input, one JSON object per line, answering
each with one JSON line on standard output ({"ok": true, ...} or
{"ok": false, "error": ...}, with the command's "id" if it had one):
  {"op": "items"}                      registered items with their properties
  {"op": "menu"}                       the first item's menu: [{id, label, ...}]
  {"op": "click", "label": TEXT}       sends "clicked" to that menu item
  {"op": "activate"}                   the item's Activate (a panel's left click)
  {"op": "secondary_activate"}         its SecondaryActivate (a panel's middle click)
  {"op": "provide_token", "token": T}  its ProvideXdgActivationToken(T), as a panel on
                                       Wayland sends before an activation or a menu choice
  {"op": "notifications"}              every Notify so far
  {"op": "invoke_action", "id": N, "key": K}  emits ActionInvoked(N, K)
  {"op": "shown_items"}                every FileManager1.ShowItems so far: [[uri, ...], ...]
  {"op": "network", "up": BOOL}        NetworkManager's state changes to connected or not
It prints {"ok": true, "ready": true} once every name is owned.
"""

import json
import os
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""

FILE_MANAGER_XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg name="uris" type="as" direction="in"/>
      <arg name="startup_id" type="s" direction="in"/>
    </method>
  </interface>
</node>
"""

WATCHER_PATH = "/StatusNotifierWatcher"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
FILE_MANAGER_PATH = "/org/freedesktop/FileManager1"
CALL_TIMEOUT_MS = 5000


def plain(value):
    """GVariant contents as JSON-friendly values."""
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, bytes):
        return list(value)
    return value


class Standins:
    def __init__(self, bus):
        self.bus = bus
        self.items = []  # {"key", "bus", "path"}
        self.notifications = []
        self.next_id = 1
        self.owned = set()
        self.watches = {}
        self.shown_items = []

    # -- StatusNotifierWatcher ---------------------------------------------
    def watcher_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            if service.startswith("/"):
                bus_name, obj_path = sender, service
            else:
                bus_name, obj_path = service, "/StatusNotifierItem"
            key = bus_name + obj_path
            if not any(i["key"] == key for i in self.items):
                self.items.append({"key": key, "bus": bus_name, "path": obj_path, "since": time.time()})
                self.watch_owner(bus_name)
            invocation.return_value(None)
            conn.emit_signal(None, WATCHER_PATH, "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemRegistered", GLib.Variant("(s)", (key,)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def watcher_property(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [i["key"] for i in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def watch_owner(self, bus_name):
        if bus_name in self.watches:
            return

        def vanished(_conn, name):
            gone = [i for i in self.items if i["bus"] == name]
            self.items = [i for i in self.items if i["bus"] != name]
            for item in gone:
                self.bus.emit_signal(None, WATCHER_PATH, "org.kde.StatusNotifierWatcher",
                                     "StatusNotifierItemUnregistered", GLib.Variant("(s)", (item["key"],)))
            Gio.bus_unwatch_name(self.watches.pop(name))

        self.watches[bus_name] = Gio.bus_watch_name_on_connection(
            self.bus, bus_name, Gio.BusNameWatcherFlags.NONE, None, vanished)

    # -- Notifications -----------------------------------------------------
    def notifications_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "sound"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("tamo-e2e", "tamo", "1.0", "1.2")))
        elif method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            nid = replaces or self.next_id
            self.next_id += 1
            self.notifications.append({
                "id": nid, "app_name": app_name, "app_icon": icon, "summary": summary, "body": body,
                "actions": list(actions), "hints": plain(hints), "expire_timeout": timeout,
                "sender": sender, "time": time.time(),
            })
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def file_manager_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "ShowItems":
            uris, _startup = params.unpack()
            self.shown_items.append(list(uris))
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    # -- the tray item, as a panel sees it -----------------------------------
    def call(self, bus_name, path, iface, method, params, reply_type=None):
        return self.bus.call_sync(bus_name, path, iface, method, params,
                                  GLib.VariantType.new(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)

    def item_properties(self, item):
        reply = self.call(item["bus"], item["path"], "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
        props = reply.unpack()[0]
        # Pixmaps are large; say only what sizes they have.
        for key in ("IconPixmap", "AttentionIconPixmap", "OverlayIconPixmap"):
            if key in props:
                props[key] = [[w, h] for (w, h, _data) in props[key]]
        return plain(props)

    def first_item(self):
        if not self.items:
            raise LookupError("no tray item is registered")
        return self.items[0]

    def menu(self):
        item = self.first_item()
        menu_path = self.item_properties(item).get("Menu")
        if not menu_path:
            raise LookupError("the tray item has no Menu property")
        # A panel announces that it is about to show the menu first.
        try:
            self.call(item["bus"], menu_path, "com.canonical.dbusmenu", "AboutToShow",
                      GLib.Variant("(i)", (0,)), "(b)")
        except GLib.Error:
            pass
        reply = self.call(item["bus"], menu_path, "com.canonical.dbusmenu", "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        _revision, (root_id, _props, children) = reply.unpack()
        entries = []
        for child in children:
            child_id, child_props, _sub = child
            entry = {"id": child_id}
            entry.update(plain(child_props))
            entries.append(entry)
        return item, menu_path, entries

    def click(self, label):
        item, menu_path, entries = self.menu()
        match = [e for e in entries if e.get("label") == label]
        if not match:
            raise LookupError(f"no menu item labelled {label!r} in {entries}")
        # Sent without waiting, as a panel does: "Выйти" ends the shell before
        # it could answer.
        def sent(conn, result):
            try:
                conn.call_finish(result)
            except GLib.Error as e:
                if "NoReply" not in e.message:
                    print(f"Event clicked on {label!r}: {e.message}", file=sys.stderr, flush=True)
        self.bus.call(item["bus"], menu_path, "com.canonical.dbusmenu", "Event",
                      GLib.Variant("(isvu)", (match[0]["id"], "clicked", GLib.Variant("i", 0), int(time.time()))),
                      None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None, sent)
        return match[0]["id"]

    def activate(self, member="Activate"):
        item = self.first_item()
        self.call(item["bus"], item["path"], "org.kde.StatusNotifierItem", member,
                  GLib.Variant("(ii)", (0, 0)), None)

    # -- commands ------------------------------------------------------------
    def command(self, request):
        op = request.get("op")
        if op == "items":
            out = []
            for item in self.items:
                try:
                    props = self.item_properties(item)
                except GLib.Error as e:
                    props = {"error": e.message}
                out.append({"bus": item["bus"], "path": item["path"], "properties": props})
            return {"items": out}
        if op == "menu":
            return {"menu": self.menu()[2]}
        if op == "click":
            return {"clicked": self.click(request["label"])}
        if op == "activate":
            self.activate()
            return {}
        if op == "provide_token":
            item = self.first_item()
            self.call(item["bus"], item["path"], "org.kde.StatusNotifierItem", "ProvideXdgActivationToken",
                      GLib.Variant("(s)", (request["token"],)), None)
            return {}
        if op == "secondary_activate":
            self.activate("SecondaryActivate")
            return {}
        if op == "notifications":
            return {"notifications": self.notifications}
        if op == "invoke_action":
            # As a notification server does when the user picks an action.
            self.bus.emit_signal(None, NOTIFICATIONS_PATH, "org.freedesktop.Notifications", "ActionInvoked",
                                 GLib.Variant("(us)", (request["id"], request["key"])))
            return {}
        if op == "shown_items":
            return {"shown_items": self.shown_items}
        if op == "network":
            self.network.set_up(request["up"])
            return {}
        raise ValueError(f"unknown op {op!r}")


NETWORK_MANAGER_XML = """
<node>
  <interface name="org.freedesktop.NetworkManager">
    <property name="State" type="u" access="read"/>
    <property name="Connectivity" type="u" access="read"/>
    <property name="NetworkingEnabled" type="b" access="read"/>
    <property name="Metered" type="u" access="read"/>
    <signal name="StateChanged"><arg name="state" type="u"/></signal>
  </interface>
</node>
"""
NETWORK_MANAGER_PATH = "/org/freedesktop/NetworkManager"
NETWORK_MANAGER_NAME = "org.freedesktop.NetworkManager"
# NMState and NMConnectivityState values.
NM_STATE_DISCONNECTED, NM_STATE_CONNECTED_GLOBAL = 20, 70
NM_CONNECTIVITY_NONE, NM_CONNECTIVITY_FULL = 1, 4


class NetworkManager:
    """What GLib's NetworkManager monitor reads: its properties, their
    PropertiesChanged, and StateChanged."""

    def __init__(self, bus):
        self.bus = bus
        self.up = True

    def values(self):
        return {
            "State": GLib.Variant("u", NM_STATE_CONNECTED_GLOBAL if self.up else NM_STATE_DISCONNECTED),
            "Connectivity": GLib.Variant("u", NM_CONNECTIVITY_FULL if self.up else NM_CONNECTIVITY_NONE),
            "NetworkingEnabled": GLib.Variant("b", True),
            "Metered": GLib.Variant("u", 4),  # NM_METERED_GUESS_NO
        }

    def get_property(self, _conn, _sender, _path, _iface, name):
        return self.values().get(name)

    def set_up(self, up):
        self.up = bool(up)
        values = self.values()
        changed = {k: values[k] for k in ("State", "Connectivity")}
        self.bus.emit_signal(None, NETWORK_MANAGER_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                             GLib.Variant("(sa{sv}as)", (NETWORK_MANAGER_NAME, changed, [])))
        self.bus.emit_signal(None, NETWORK_MANAGER_PATH, NETWORK_MANAGER_NAME, "StateChanged",
                             GLib.Variant("(u)", (values["State"].get_uint32(),)))


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    state = Standins(bus)
    watcher_info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    notify_info = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
    bus.register_object(WATCHER_PATH, watcher_info, state.watcher_call, state.watcher_property, None)
    bus.register_object(NOTIFICATIONS_PATH, notify_info, state.notifications_call, None, None)
    file_manager_info = Gio.DBusNodeInfo.new_for_xml(FILE_MANAGER_XML).interfaces[0]
    bus.register_object(FILE_MANAGER_PATH, file_manager_info, state.file_manager_call, None, None)

    system_bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    network = NetworkManager(system_bus)
    state.network = network
    nm_info = Gio.DBusNodeInfo.new_for_xml(NETWORK_MANAGER_XML).interfaces[0]
    system_bus.register_object(NETWORK_MANAGER_PATH, nm_info, None, network.get_property, None)

    loop = GLib.MainLoop()
    names = ["org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications", "org.freedesktop.FileManager1",
             NETWORK_MANAGER_NAME]

    def acquired(_conn, name):
        state.owned.add(name)
        if state.owned == set(names):
            print(json.dumps({"ok": True, "ready": True}), flush=True)

    def lost(_conn, name):
        print(json.dumps({"ok": False, "error": f"could not own {name}"}), flush=True)
        loop.quit()

    for name in names:
        Gio.bus_own_name_on_connection(system_bus if name == NETWORK_MANAGER_NAME else bus, name,
                                       Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)

    # Read from the descriptor, not through sys.stdin: its buffer can hold a
    # second command that the watch, seeing nothing left on the descriptor,
    # would never report, leaving the harness waiting for an answer.
    pending = bytearray()

    def on_input(channel, condition):
        data = os.read(sys.stdin.fileno(), 65536) if condition & GLib.IO_IN else b""
        if not data:
            loop.quit()
            return False
        pending.extend(data)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            request = None
            try:
                request = json.loads(line.decode("utf-8"))
                answer = {"ok": True, **state.command(request)}
            except (GLib.Error, LookupError, ValueError, KeyError) as e:
                request = request if isinstance(request, dict) else {}
                answer = {"ok": False, "error": getattr(e, "message", None) or str(e)}
            if isinstance(request, dict) and "id" in request:
                answer["id"] = request["id"]
            print(json.dumps(answer, ensure_ascii=False), flush=True)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
