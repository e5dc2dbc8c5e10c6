#pragma once
// `pastelo-release package`: the Linux update image of an install tree.
#include <cstdint>
#include <string>

#include "support/result.hpp"
#include "update/profiles.hpp"

namespace pastelo::release {

struct PackageSummary {
  std::uint64_t entries = 0;     // folders, files and links, the top folder included
  std::uint64_t file_bytes = 0;  // content of the files
  std::uint64_t image_bytes = 0;
  std::string sha256;
};

// Packs INSTALL_DIR (the pastelo/ folder `cmake --install` makes, an installation as
// update/installation.hpp defines it) into IMAGE: a gzip-compressed tar holding that one
// folder under its own name. The same tree always gives the same bytes: entries sorted by
// name, times 0, owners 0 with no names, modes 0755 for folders and executable files, 0644
// for other files, no gzip time or name. Refused: devices, FIFOs, sockets, links that lead
// out of the tree (judged as the app judges them, link_stays_inside), a tree that is not an
// installation (no marker, another product, no executable bin/pastelo-app), an IMAGE inside
// the tree. Before IMAGE is written the image
// is unpacked with the app's own rules (update/unpack.hpp) into a scratch folder beside it.
[[nodiscard]] Result<PackageSummary> package_install_tree(const std::string& install_dir, const std::string& image);

// Tries IMAGE as the app stages it, as far as this machine can (a profile's `try_image`:
// for Linux, its own unpacking code and limits and the installation check), in a scratch
// folder made in SCRATCH_BASE and removed afterwards. The error says what the app would
// refuse.
[[nodiscard]] Status tries_in_the_app(Status (*try_image)(const std::string& image, const std::string& empty_folder),
                                      const std::string& image, const std::string& scratch_base);

}  // namespace pastelo::release
