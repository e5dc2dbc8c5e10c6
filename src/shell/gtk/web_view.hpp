#pragma once
// The app's web view: its own ephemeral web context, the app:// scheme over the embedded
// files (with a Content-Security-Policy header), the bridge script and message handler,
// and a navigation policy that keeps every other origin out.
#include <webkit2/webkit2.h>

namespace pastelo::gtk {

class GtkApp;

// A new view (floating reference) wired to `app`; it does not start loading yet.
WebKitWebView* create_web_view(GtkApp& app);
void load_entry_page(WebKitWebView* view);

// Whether the view composites its layers (PASTELO_RENDERING=composited, or the default):
// what backdrop blurs need. "software" paints everything on the CPU without compositing.
bool composited_rendering();

}  // namespace pastelo::gtk
