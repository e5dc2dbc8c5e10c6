#pragma once
// The native side of the bridge: answers each message of the page's bridge script on the
// main thread (commands go to the command handler; listen/unlisten to the event bus).
#include <webkit2/webkit2.h>

namespace pastelo::gtk {

class GtkApp;

// Connected to "script-message-with-reply-received::pastelo"; `app` is the GtkApp.
gboolean on_bridge_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer app);

}  // namespace pastelo::gtk
