#pragma once
// Installing a release image for the current user, without building: what install.sh hands
// over to once it has fetched and verified the image. The image goes to PARENT/pastelo the
// way an update goes in (update/install.hpp: staged beside, tried with --version, renamed
// or swapped in one step), then the desktop finds it through the links of
// installer/integration.hpp. Run again, it replaces an older installation at that place the
// same way, and the previous version beside it goes at once (unless a program still runs
// from it: then the app's next start removes it).
//
// Refused, with nothing changed: a place that holds something that is not a Pastelo
// installation, a link place in the way, folders that cannot be made or written. Folders
// made for the installation are removed again when it fails.
#include <string>
#include <vector>

#include "installer/integration.hpp"
#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace pastelo {

// The installation's folder name under the parent: PARENT/pastelo.
inline constexpr std::string_view INSTALLATION_NAME = "pastelo";

struct ImageInstall {
  std::string image;   // a verified Linux update image (gzip tar of one pastelo/ folder)
  std::string parent;  // absolute: PASTELO_PREFIX, or ~/.local/opt
  UserDirs dirs;
  // The version the image's program must report, the trial-run limit; platform "linux".
  UpdateSettings settings;
};

struct ImageInstalled {
  std::string dir;        // the installation, a real path
  bool replaced = false;  // an older installation was there
  std::vector<std::string> linked;
};

// Error text (shown to the user, one line) when nothing was installed.
[[nodiscard]] Result<ImageInstalled> install_image(const ImageInstall& request);

// The default parent: ~/.local/opt.
[[nodiscard]] Result<std::string> default_install_parent();

}  // namespace pastelo
