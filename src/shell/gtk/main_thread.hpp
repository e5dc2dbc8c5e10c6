#pragma once
// Hand-over to the GTK main thread (the default GLib main context).
#include <functional>

namespace pastelo::gtk {

void mark_main_thread();  // called once by the shell on the thread that runs the loop
bool on_main_thread();
// Runs `fn` on the main thread later (never inside this call). Any thread.
void post_to_main(std::function<void()> fn);

}  // namespace pastelo::gtk
