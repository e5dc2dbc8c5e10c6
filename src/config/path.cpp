/*
 * Works out where the configuration lives: an environment override first, else an application
 * folder under the platform's per-user directory.
 */
#include "config/path.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "config/config_error.hpp"
#include "support/text.hpp"

namespace pastelo {
namespace fs = std::filesystem;

namespace {
constexpr const char* APP_DIR_NAME = "com.norvale.pastelo-app";

// The per-user application-support directory of the platform.
std::optional<fs::path> app_support_dir() {
  auto home = home_directory();
#ifdef __APPLE__
  if (!home) return std::nullopt;
  return fs::path(*home) / "Library" / "Application Support";
#else
  // A relative value is ignored, as the XDG specification asks, and the home directory is used
  // instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return fs::path(xdg);
  if (!home) return std::nullopt;
  return fs::path(*home) / ".config";
#endif
}
}  // namespace

std::optional<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  struct passwd pw {};
  struct passwd* result = nullptr;
  // getpwuid_r puts the strings that pw points to in here, so the directory is copied out before
  // buf goes. An entry that does not fit fails the call and counts as no home.
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir && *result->pw_dir)
    return std::string(result->pw_dir);
  return std::nullopt;
}

Result<std::string> get_config_dir() {
  const char* env = std::getenv("PASTELO_CONFIG_DIR");
  if (env && text::is_valid_utf8(env)) return std::string(env);
  auto base = app_support_dir();
  if (!base) return fail(ConfigError::folder, "Failed to determine config directory");
  return (*base / APP_DIR_NAME).string();
}

Result<std::string> get_config_path() {
  auto found = get_config_dir();
  if (!found) return fail(found.error());
  const fs::path dir(*found);
  // An empty directory stands for the working directory: there is nothing to create, and the path
  // becomes plain "config.json".
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);  // mode 0777 before the umask; an existing directory is fine
    if (ec) return fail(ConfigError::folder, "Failed to create config directory: " + ec.message(), ec.value());
  }
  return (dir / "config.json").string();
}

}  // namespace pastelo
