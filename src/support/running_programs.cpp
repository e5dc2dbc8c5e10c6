/*
 * Walks the numbered entries of /proc and returns the first process whose executable link begins
 * with the folder, or nothing when /proc cannot be opened.
 */
#include "support/running_programs.hpp"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "support/owned.hpp"

namespace pastelo {

std::optional<pid_t> program_running_from(const std::string& folder, CountingSelf self) {
#ifdef __linux__
  Owned<DIR, ::closedir> proc(::opendir("/proc"));
  if (!proc) return std::nullopt;
  // The slash keeps /opt/app from matching /opt/app2/run.
  const std::string inside = folder + "/";
  const pid_t own = ::getpid();
  while (const dirent* e = ::readdir(proc.get())) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const auto pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid == own && self == CountingSelf::no) continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no terminator, so n bounds the view; an unreadable link gives -1 and is passed
    // over.
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with(inside)) return pid;
  }
#else
  (void)folder;
  (void)self;
#endif
  return std::nullopt;
}

}  // namespace pastelo
