"""Prints the accessible tree of the running application named in argv[1], one object a line:
depth, role, name and description, separated by tabs. Exits 1 when no such application is on the bus."""
import sys

import pyatspi


def walk(node, depth):
    print(f"{depth}\t{node.getRoleName()}\t{node.name}\t{node.description}")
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
