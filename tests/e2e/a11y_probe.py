"""What a screen reader finds of a program on the desktop's accessibility
bus, through AT-SPI (Debian's python3-pyatspi). Run by harness.py under the
Python with GObject introspection, once per question; prints one JSON line.

  a11y_probe.py ready              the registry answers
  a11y_probe.py tree PID           the program's accessible tree: nested
                                   {"role", "name", "children"}
  a11y_probe.py menu PID           the items of its menu being shown, in order
  a11y_probe.py activate PID NAME  runs the shown menu item called NAME
"""

import json
import sys

import pyatspi

# Deep enough for window → overlay → web view → document → page content.
MAX_DEPTH = 40


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    seen = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        if app.get_process_id() == pid:
            return app
        seen.append((app.name, app.get_process_id()))
    raise LookupError(f"no application of process {pid} on the accessibility bus (there: {seen})")


def children(node):
    try:
        count = node.childCount
    except Exception:  # a node that went away while being read
        return []
    found = []
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            found.append(child)
    return found


def tree(node, depth=0):
    entry = {"role": node.getRoleName(), "name": node.name or ""}
    if depth < MAX_DEPTH:
        entry["children"] = [tree(child, depth + 1) for child in children(node)]
    return entry


def showing_menu_items(node, depth=0):
    """Menu items being shown, in order; the page's own tree is not a menu."""
    if depth > MAX_DEPTH or node.getRole() == pyatspi.ROLE_DOCUMENT_WEB:
        return []
    found = []
    for child in children(node):
        role = child.getRole()
        if role in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
                    pyatspi.ROLE_MENU) and child.getState().contains(pyatspi.STATE_SHOWING) and \
                child.parent is not None and child.parent.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU):
            found.append(child)
        found.extend(showing_menu_items(child, depth + 1))
    return found


def main(argv):
    command = argv[1]
    if command == "ready":
        desktop = pyatspi.Registry.getDesktop(0)
        return {"ok": True, "applications": desktop.childCount}
    pid = int(argv[2])
    app = application(pid)
    if command == "tree":
        return {"ok": True, "tree": tree(app)}
    items = showing_menu_items(app)
    if command == "menu":
        return {"ok": True, "items": [item.name for item in items]}
    if command == "activate":
        for item in items:
            if item.name == argv[3]:
                item.queryAction().doAction(0)
                return {"ok": True}
        return {"ok": False, "error": f"no menu item {argv[3]!r} among {[i.name for i in items]}"}
    return {"ok": False, "error": f"unknown command {command}"}


if __name__ == "__main__":
    try:
        answer = main(sys.argv)
    except Exception as e:  # said to the test, which judges
        answer = {"ok": False, "error": f"{type(e).__name__}: {e}"}
    print(json.dumps(answer, ensure_ascii=False))
