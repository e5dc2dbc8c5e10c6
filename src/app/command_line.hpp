#pragma once
// What pastelo-app does when started from a terminal with one of its own options, answered
// before anything of the desktop starts (no display, no window, no configuration loaded):
//   pastelo-app --version                        the version (the updater tries a staged copy so)
//   pastelo-app --uninstall [--purge]            remove this installation (installer/uninstall.hpp)
//   pastelo-app --install-image IMAGE [--prefix DIR]
//                                                install a verified release image for this user
//                                                (what install.sh hands over to)
// Any other command line starts the app.
#include <optional>

namespace pastelo {

// The exit status when the command line was one of these options; none when the app is to
// start.
std::optional<int> run_command_line_option(int argc, char** argv);

}  // namespace pastelo
