#include <cstdio>
#include <string_view>

#include "app/run.hpp"
#include "pastelo/build_settings.hpp"

int main(int argc, char** argv) {
  // Answered before anything else starts: no display, no window, no configuration. The
  // updater runs a staged new version this way to prove it starts.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s %.*s\n", pastelo::build::product_name.data(), static_cast<int>(pastelo::build::app_version.size()),
                pastelo::build::app_version.data());
    return 0;
  }
  return pastelo::run(argc, argv);
}
