#pragma once
// How a folder is known to be a Pastelo installation: `cmake --install` writes the
// installation marker into it, every update image carries one (pastelo-release package
// refuses a tree without), and whatever must replace or remove an installation (the update,
// an installer, the uninstaller) checks it with check_installation first. Nothing is ever
// taken for an installation from the shape of a path alone.
//
// The marker, PREFIX/pastelo/share/com.norvale.pastelo-app/installation: UTF-8 text of at
// most 4 KiB, lines ending in "\n". Blank lines and lines starting with "#" are comments;
// every other line is KEY=VALUE, each key at most once; unknown keys are ignored, so later
// versions may add some.
//   product=com.norvale.pastelo-app   required, exactly this
//   layout=1                          required: the layout below; a later layout gets a new
//                                     number, and a reader refuses numbers it does not know
// Layout 1: bin/pastelo-app (the program), share/applications/com.norvale.pastelo-app.desktop
// and share/icons/hicolor/NxN/apps/com.norvale.pastelo-app.png, the marker itself (and,
// where the version has it, share/metainfo/com.norvale.pastelo-app.metainfo.xml).
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

inline constexpr std::string_view INSTALLATION_MARKER_PATH = "share/com.norvale.pastelo-app/installation";
inline constexpr std::string_view INSTALLATION_PRODUCT = "com.norvale.pastelo-app";
inline constexpr std::string_view INSTALLATION_LAYOUT = "1";
inline constexpr std::string_view INSTALLED_EXECUTABLE = "bin/pastelo-app";

// Why a folder is not an installation.
enum class InstallationError {
  unopenable,     // the folder is a link or cannot be opened
  no_marker,      // it has no marker
  bad_marker,     // the marker cannot be read, is malformed, names another product or an
                  // unknown layout
  no_executable,  // it has no bin/pastelo-app its owner may run
};
std::string_view error_kind_name(InstallationError kind);

// Whether the folder open as `dir` is a Pastelo installation of a layout this version
// knows: its marker as above and its program, a regular file its owner may run, each
// reached without a link at any component. The error says why not, in English ("it has no
// share/com.norvale.pastelo-app/installation", "... names another product").
[[nodiscard]] Status check_installation_at(int dir);

// The same for a path; the folder itself may not be a link either.
[[nodiscard]] Status check_installation(const std::string& dir);

}  // namespace pastelo
