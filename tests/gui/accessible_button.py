#!/usr/bin/python3
"""Prints the screen rectangle (x y width height) of a push button of a running program, found the
way a screen reader finds it: through the desktop's accessibility bus (AT-SPI), by the program's
process id and the button's accessible name. Exits 1 when no such button is showing.

Usage: accessible_button.py PID NAME
"""
import sys

import pyatspi
from gi.repository import Atspi


def find(node, name, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
            return node
        for child in node:
            found = find(child, name, depth + 1)
            if found is not None:
                return found
    except Exception:  # a widget that went away while being read
        return None
    return None


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    # A program that does not answer (one that never serves its accessibility objects) must not
    # hold the search for the default 25 seconds per call.
    Atspi.set_timeout(2000, 5000)
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is None or application.get_process_id() != pid:
            continue
        button = find(application, name)
        if button is not None:
            extents = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(extents.x, extents.y, extents.width, extents.height)
            return 0
    return 1


sys.exit(main())
