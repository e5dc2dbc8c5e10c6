/*
 * Records the id of the thread that calls mark_main_thread and queues closures for the default
 * GLib main context.
 */
#include "shell/gtk/main_thread.hpp"

#include <glib.h>

#include <thread>

namespace pastelo::gtk {

namespace {
std::thread::id main_thread_id;
}

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // Default priority puts the closure level with ordinary events, ahead of normal idle work.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pastelo::gtk
