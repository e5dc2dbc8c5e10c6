#include "shell/process_url_opener.hpp"

#include "support/spawn_setup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace pastelo {

std::string default_url_opener_program() {
#ifdef __APPLE__
  return "/usr/bin/open";
#else
  return "xdg-open";
#endif
}

ProcessUrlOpener::ProcessUrlOpener(std::string program) : program_(std::move(program)) {}

Status ProcessUrlOpener::open(std::string_view url) {
  const std::string url_text(url);
  if (url_text.find('\0') != std::string::npos) return fail("URL contains a NUL character");

#ifdef POSIX_SPAWN_SETSID
  SpawnSetup setup(POSIX_SPAWN_SETSID);  // its own session: it outlives us and ignores our terminal
#else
  SpawnSetup setup;
#endif
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  setup.close_other_descriptors();

  std::vector<char*> argv{program_.data(), const_cast<char*>(url_text.c_str()), nullptr};
  pid_t pid = 0;
  const bool search_path = program_.find('/') == std::string::npos;
  int rc = search_path ? posix_spawnp(&pid, program_.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
                       : posix_spawn(&pid, program_.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) return fail("Failed to start " + program_ + ": " + std::strerror(rc));

  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace pastelo
