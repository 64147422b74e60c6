"""Prints the accessible tree of the running application named in argv[1], one object a line:
depth, kind, name and description, separated by tabs. Exits 1 when no such application is on the bus.

The kind is what a screen reader makes of the role, not the role's spelling, which differs between releases (Qt 6.8
gives a frame the role "panel", and Debian 13's AT-SPI spells "push button" as "button")."""
import sys

import pyatspi

KINDS = {
    pyatspi.ROLE_APPLICATION: "application",
    # Objects that hold others and do nothing themselves: windows, frames, panels, fillers and groups.
    pyatspi.ROLE_FRAME: "container",
    pyatspi.ROLE_WINDOW: "container",
    pyatspi.ROLE_PANEL: "container",
    pyatspi.ROLE_FILLER: "container",
    pyatspi.ROLE_GROUPING: "container",
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_LABEL: "label",
    pyatspi.ROLE_POPUP_MENU: "menu",
    pyatspi.ROLE_MENU: "menu",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_SEPARATOR: "separator",
}


def walk(node, depth):
    kind = KINDS.get(node.getRole(), node.getRoleName())
    print(f"{depth}\t{kind}\t{node.name}\t{node.description}")
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == sys.argv[1]:
            walk(application, 0)
            return 0
    return 1


sys.exit(main())
