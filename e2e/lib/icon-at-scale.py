# Draws an icon as a GTK tray host draws it: looked up by name in the item's icon theme
# folder (StatusNotifierItem IconThemePath) at SIZE logical pixels and SCALE, saved as PNG.
# Prints the file GTK chose and the picture's pixel size: "FILE WIDTHxHEIGHT".
#   icon-at-scale.py THEME_PATH ICON_NAME SIZE SCALE OUT.png
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

theme_path, name, size, scale, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
theme = Gtk.IconTheme.new()
theme.prepend_search_path(theme_path)
info = theme.lookup_icon_for_scale(name, size, scale, Gtk.IconLookupFlags.FORCE_SIZE)
if info is None:
    sys.exit(f"no icon {name} in {theme_path}")
pixbuf = info.load_icon()
pixbuf.savev(out, "png", [], [])
print(info.get_filename(), f"{pixbuf.get_width()}x{pixbuf.get_height()}")
