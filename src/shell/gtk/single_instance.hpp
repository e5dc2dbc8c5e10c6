#pragma once
// One running instance per user session, through GApplication's uniqueness on the session
// bus (the desktop's standard means): a second launch asks the first to come forward,
// passing on the activation its launcher gave it, and ends. Without a session bus every
// launch runs on its own.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "shell/gtk/activation.hpp"
#include "shell/gtk/owned.hpp"

namespace pastelo::gtk {

class SingleInstance {
 public:
  using SecondLaunch = std::function<void(const Activation& activation)>;
  // Registers `app_id`. The first instance keeps the name and `on_second_launch` runs on the
  // main thread whenever another launch (or the desktop, through org.freedesktop.Application)
  // asks for it; a later launch activates the first with `own_activation`.
  SingleInstance(const std::string& app_id, const Activation& own_activation, SecondLaunch on_second_launch);
  ~SingleInstance() { release(); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another instance already runs (it has been activated).
  bool is_primary() const { return primary_; }
  // Gives the name back now, so that a process started next (a restart) becomes the first
  // instance instead of handing over to this ending one.
  void release();

 private:
  static void on_activate(GApplication*, gpointer self);
  GObjectPtr<GApplication> app_;
  SecondLaunch on_second_launch_;
  std::string app_id_;
  bool primary_ = true;
  bool holds_name_ = false;
};

}  // namespace pastelo::gtk
