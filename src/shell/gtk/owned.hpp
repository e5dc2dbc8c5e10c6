#pragma once
// Owners for GLib-style references: released once, by the owner, on every path.
//   GOwned<GBytes, g_bytes_unref> bytes(g_bytes_new(...));
//   GObjectPtr<WebKitSettings> settings(webkit_settings_new());
#include <glib-object.h>

#include "support/owned.hpp"

namespace pastelo::gtk {

template <class T, auto Release>
using GOwned = Owned<T, Release>;

template <class T>
using GObjectPtr = GOwned<T, g_object_unref>;

using GCharPtr = GOwned<gchar, g_free>;
using GErrorPtr = GOwned<GError, g_error_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;

}  // namespace pastelo::gtk
