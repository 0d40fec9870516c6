#!/usr/bin/python3
"""Prints the screen rectangle (x y width height) of a push button of a running program, found the
way a screen reader finds it: through the desktop's accessibility bus (AT-SPI), by the program's
process id and the button's accessible name. Exits 1 when no such button is showing. ROLE looks
for other kinds of control by their AT-SPI role names instead, e.g. "page tab", or
"check box|toggle button" for either (a button that stays down is one of these).

With a fourth argument "state", two more lines follow the rectangle: "enabled" or "disabled",
and the control's description (what Qt gives as its tool tip).

Usage: accessible_button.py PID NAME [ROLE [state]]
"""
import sys

import pyatspi
from gi.repository import Atspi


def find(node, name, roles, depth=0):
    if node is None or depth > 40:
        return None
    try:
        # What is hidden (another tab's page, a closed window) cannot be clicked; skipping it
        # also keeps the search short in a window with many rows.
        if depth > 0 and not node.getState().contains(pyatspi.STATE_SHOWING):
            return None
        if node.getRoleName() in roles and node.name == name:
            return node
        for child in node:
            found = find(child, name, roles, depth + 1)
            if found is not None:
                return found
    except Exception:  # a widget that went away while being read
        return None
    return None


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    roles = (sys.argv[3] if len(sys.argv) > 3 else "push button").split("|")
    # A program that does not answer (one that never serves its accessibility objects) must not
    # hold the search for the default 25 seconds per call.
    Atspi.set_timeout(2000, 5000)
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is None or application.get_process_id() != pid:
            continue
        button = find(application, name, roles)
        if button is not None:
            extents = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(extents.x, extents.y, extents.width, extents.height)
            if len(sys.argv) > 4 and sys.argv[4] == "state":
                enabled = button.getState().contains(pyatspi.STATE_ENABLED)
                print("enabled" if enabled else "disabled")
                print(button.description or "")
            return 0
    return 1


sys.exit(main())
