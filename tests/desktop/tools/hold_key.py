"""Holds global key combinations (keybinder, like any other X client) until killed.
Usage: hold_key.py <accelerator>...; prints "held" once every grab succeeded."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Keybinder", "3.0")
from gi.repository import Gtk, Keybinder  # noqa: E402

Gtk.init([])
Keybinder.init()
for accel in sys.argv[1:]:
    if not Keybinder.bind(accel, lambda *_: None):
        print("failed " + accel, flush=True)
        sys.exit(1)
print("held", flush=True)
Gtk.main()
