#include "shell/process_url_opener.hpp"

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

namespace {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Status ProcessUrlOpener::open(std::string_view url) {
  const std::string url_text(url);
  if (url_text.find('\0') != std::string::npos) return fail("URL contains a NUL character");

  SpawnSetup setup;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The browser it may start must not inherit our sockets and files.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
#endif

  // GLib and the web view block or catch signals in our threads; the opener gets defaults.
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  sigdelset(&all_signals, SIGKILL);
  sigdelset(&all_signals, SIGSTOP);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;  // its own session: it outlives us and ignores our terminal
#endif
  posix_spawnattr_setflags(&setup.attributes, flags);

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
