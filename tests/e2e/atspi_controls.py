# Lists where the showing controls of the application named argv[1] are on the
# screen, one line each: "x y width height role|name|states". The Linux half of
# the differential test finds what it clicks this way, through the accessibility
# tree (AT-SPI), as a screen reader would. With --listen it stays, listening for
# the focus as a screen reader does, until it is ended.
import sys

import pyatspi


def walk(node, out):
    for child in node:
        if child is None:
            continue
        states = child.getState()
        if states.contains(pyatspi.STATE_SHOWING):
            e = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            flags = ",".join(n for n, s in (("focused", pyatspi.STATE_FOCUSED), ("checked", pyatspi.STATE_CHECKED))
                             if states.contains(s))
            out.append(f"{e.x} {e.y} {e.width} {e.height} {child.getRoleName()}|{child.name}|{flags}")
            if child.getRole() != pyatspi.ROLE_COMBO_BOX:  # not the entries of its list
                walk(child, out)


if sys.argv[1] == "--listen":
    # A screen reader listens for the whole session. With only the short runs below
    # coming and going, the accessibility registry (on the X display) now and then
    # kept a key's press from the dialog, which got its release alone: Enter on the
    # chooser in the keys scene, in most runs once the icon theme had a cache. With a
    # listener that stays, or a registry away from the display, it did not.
    pyatspi.Registry.registerEventListener(lambda event: None, "object:state-changed:focused")
    print("listening", flush=True)
    pyatspi.Registry.start()
    sys.exit(0)

lines = []
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == sys.argv[1]:
        walk(app, lines)
print("\n".join(lines))
