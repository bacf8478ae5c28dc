#!/usr/bin/python3
# Prints the accessibility tree of the application with process id PID as a screen reader reads
# it over AT-SPI, one node a line: depth, role, name, states (checked, selected, focusable,
# showing) and, for nodes with a value, current/minimum/maximum, separated by tabs.
import sys
import time

import pyatspi


def find_application(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(node, depth, out):
    try:
        role = node.getRoleName()
        name = node.name
        states = node.getState()
    except Exception as error:
        out.append("%d\t(gone)\t%s\t\t" % (depth, clean(str(error))))
        return
    flags = []
    for state, word in ((pyatspi.STATE_CHECKED, "checked"), (pyatspi.STATE_SELECTED, "selected"),
                        (pyatspi.STATE_FOCUSABLE, "focusable"), (pyatspi.STATE_SHOWING, "showing")):
        if states.contains(state):
            flags.append(word)
    value = ""
    try:
        v = node.queryValue()
        value = "%g/%g/%g" % (v.currentValue, v.minimumValue, v.maximumValue)
    except NotImplementedError:
        pass
    except Exception:
        pass
    out.append("%d\t%s\t%s\t%s\t%s" % (depth, clean(role), clean(name), ",".join(flags), value))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    app = find_application(pid, 30)
    if app is None:
        print("no application with process id %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    out = []
    walk(app, 0, out)
    print("\n".join(out))
    return 0


sys.exit(main())
