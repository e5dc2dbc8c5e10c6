# Another application's window, to take the focus from the app's (a second launch must win it
# back). Shows a GTK window titled argv[1] on whatever display GDK_BACKEND names, until ended.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "e2e-other")
window.set_default_size(320, 200)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
Gtk.main()
