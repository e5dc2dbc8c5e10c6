#pragma once
// posix_spawn attributes shared by every external program we start (URL opener, hdiutil,
// cp): no shell, no inherited descriptors beyond the standard three, default signals.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

namespace pastelo {

class SpawnSetup {
 public:
  // extra_flags: e.g. POSIX_SPAWN_SETSID for a detached child.
  explicit SpawnSetup(short extra_flags = 0) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // GLib and the web view block or catch signals in our threads; the child gets defaults.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // Last file action: the child must not inherit our sockets and files. File actions
  // run in order, so call this after any dup2 of a pipe onto a standard stream.
  void close_other_descriptors() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  }

  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace pastelo
