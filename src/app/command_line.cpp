/*
 * Handles the options that make the program do one job and exit instead of starting its window.
 * run_command_line_option checks the arguments strictly, then hands over to the uninstall or
 * install command, which collects paths and settings into a request, runs it and turns the outcome
 * into messages and an exit status. Results go to stdout, and refusals and usage errors to stderr.
 * An empty optional means that no option here applied, so the caller carries on.
 */
#include "app/command_line.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/path.hpp"
#include "installer/first_install.hpp"
#include "installer/uninstall.hpp"
#include "pastelo/build_settings.hpp"
#include "support/file_swap.hpp"

namespace pastelo {

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_USAGE = 2;

constexpr std::string_view USAGE =
    "usage: pastelo-app [--version | --uninstall [--purge] | --install-image IMAGE [--prefix DIR]]\n"
    "  --version                      print the version\n"
    "  --uninstall                    remove this installation, its menu entry, icons and links;\n"
    "                                 your settings stay\n"
    "  --uninstall --purge            the same, and your settings too\n"
    "  --install-image IMAGE          install a release image (Pastelo-VERSION-linux.tar.gz) for\n"
    "                                 you, in ~/.local/opt/pastelo or DIR/pastelo (--prefix DIR)\n";

void say(const std::string& line) { std::printf("%s\n", line.c_str()); }
void complain(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

int usage_error(const std::string& what) {
  complain("pastelo-app: " + what);
  // fputs needs a terminating zero, which a string_view does not promise; it holds here because
  // USAGE views a whole string literal.
  std::fputs(USAGE.data(), stderr);
  return EXIT_USAGE;
}

int uninstall_command(bool purge) {
  auto dirs = user_dirs();
  if (!dirs) {
    complain("Cannot uninstall: " + dirs.error().text + "; nothing was removed");
    return EXIT_REFUSED;
  }
  UninstallRequest request;
  // A path that cannot be found is passed on as an empty string rather than ending the command
  // here; only missing user directories do that.
  request.executable = current_executable_path().value_or("");
  request.version = std::string(build::app_version);
  request.dirs = *dirs;
  request.config_dir = get_config_dir().value_or("");
  request.purge = purge;
  auto done = uninstall(request);
  if (!done) {
    complain(done.error().text);
    return EXIT_REFUSED;
  }
  // A run can succeed as a call and still carry a failure. The lines are printed first, so the
  // user sees what was reported before the reason it stopped, and the status is then 1.
  for (const auto& line : done->lines) say(line);
  if (done->failure) {
    complain(*done->failure);
    return EXIT_REFUSED;
  }
  say("Pastelo is uninstalled.");
  return EXIT_DONE;
}

int install_image_command(const std::string& image, std::optional<std::string> prefix) {
  auto dirs = user_dirs();
  if (!dirs) {
    complain("Cannot install: " + dirs.error().text);
    return EXIT_REFUSED;
  }
  // The default parent is looked up only when no --prefix was given, so a failure to find it
  // cannot block an install into a named directory.
  if (!prefix) {
    auto parent = default_install_parent();
    if (!parent) {
      complain(parent.error().text);
      return EXIT_REFUSED;
    }
    prefix = *parent;
  }
  ImageInstall request{image, *prefix, *dirs, default_update_settings()};
  // Set before install_image runs, so the version handed to the installer and the one in the
  // success message are the same string.
  request.settings.app_version = std::string(build::app_version);
  auto installed = install_image(request);
  if (!installed) {
    complain(installed.error().text);
    return EXIT_REFUSED;
  }
  say("Installed Pastelo " + request.settings.app_version + " in " + installed->dir +
      (installed->replaced ? " (in place of the version that was there)" : ""));
  say("Linked it for your desktop: " + std::to_string(installed->linked.size()) + " links under " + dirs->bin_dir +
      " and " + dirs->data_dir);
  return EXIT_DONE;
}

}  // namespace

std::optional<int> run_command_line_option(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // Answered only when it is the sole argument; together with others it falls through to the
  // checks below.
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("%.*s %.*s\n", static_cast<int>(build::product_name.size()), build::product_name.data(),
                static_cast<int>(build::app_version.size()), build::app_version.data());
    return EXIT_DONE;
  }
  const auto has = [&](std::string_view option) {
    for (auto a : args)
      if (a == option) return true;
    return false;
  };
  // Tested before --install-image, so a line holding both ends in a usage error from the loop
  // below and removes nothing. The whole line is checked before uninstall_command starts.
  if (has("--uninstall")) {
    bool purge = false;
    for (auto a : args) {
      if (a == "--purge")
        purge = true;
      else if (a != "--uninstall")
        return usage_error("--uninstall takes only --purge, not " + std::string(a));
    }
    return uninstall_command(purge);
  }
  if (has("--install-image")) {
    std::optional<std::string> image, prefix;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const bool last = i + 1 == args.size();
      // Each option consumes the next argument as its value through ++i. For "--install-image
      // a.tar.gz --prefix /opt", i = 0 takes a.tar.gz and i = 2 takes /opt. An option in last
      // place has no value, and a repeated one is already set, so both land in the usage error.
      if (args[i] == "--install-image" && !last && !image)
        image = std::string(args[++i]);
      else if (args[i] == "--prefix" && !last && !prefix)
        prefix = std::string(args[++i]);
      else
        return usage_error("--install-image IMAGE takes only --prefix DIR, not " + std::string(args[i]));
    }
    // Reached when the option's name was itself taken as a value: "--prefix --install-image" sets
    // prefix to "--install-image" and leaves image empty.
    if (!image) return usage_error("--install-image needs the image's file");
    return install_image_command(*image, prefix);
  }
  // Both main options have returned by now, so a --purge or --prefix still present has nothing to
  // modify.
  if (has("--purge") || has("--prefix"))
    return usage_error("--purge goes with --uninstall, --prefix with --install-image");
  return std::nullopt;
}

}  // namespace pastelo
