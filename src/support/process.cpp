#include "support/process.hpp"
#include "support/system_error.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

#include "support/unique_fd.hpp"

extern char** environ;

namespace pastelo {

namespace {

constexpr std::size_t kMaxCapturedOutput = 1024 * 1024;

// posix_spawn attributes shared by every program we start.
class SpawnSetup {
 public:
  explicit SpawnSetup(short extra_flags) {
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
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void null_stream(int fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  // Last file action: the child must not inherit our sockets and files. File actions run
  // in order, so this comes after any dup2 onto a standard stream.
  void close_other_descriptors() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  }

  Result<pid_t> spawn(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return fail("no program given");
    for (const auto& argument : argv)
      if (argument.find('\0') != std::string::npos) return fail("an argument contains a NUL character");
    std::vector<char*> args;
    for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    if (rc != 0) return fail({}, system_error_text(rc), rc);
    return pid;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// Tells when the child has exited without waiting on its pipes: a pidfd where the kernel
// has them, else short polling.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid) : pid_(pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    fd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
  }
  int fd() const { return fd_.get(); }
  // Reaps the child when it has exited; true then.
  bool reap(int& status) {
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) return true;
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) {
        status = -1;  // not ours to wait for any more: treat as ended
        return true;
      }
      return false;
    }
  }

 private:
  pid_t pid_;
  UniqueFd fd_;
};

void read_available(int fd, std::string& output, bool& open) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // EAGAIN: nothing more for now
    if (n == 0) {
      open = false;
      return;
    }
    const std::size_t room = kMaxCapturedOutput - std::min(kMaxCapturedOutput, output.size());
    output.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  }
}

}  // namespace

Result<ProgramRun> run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
  // Its own process group, so the time limit ends whatever it started too.
  SpawnSetup setup(POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  setup.null_stream(STDIN_FILENO);

  UniqueFd out_read, out_write;
  if (options.capture_output) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail_errno("");
    out_read.reset(fds[0]);
    out_write.reset(fds[1]);
    ::fcntl(out_read.get(), F_SETFL, ::fcntl(out_read.get(), F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), STDOUT_FILENO);
  }
  setup.close_other_descriptors();

  auto pid = setup.spawn(argv);
  if (!pid) return fail(pid.error());
  out_write.reset();

  ProgramRun run;
  ExitWatch watch(*pid);
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  bool output_open = static_cast<bool>(out_read);
  int status = 0;
  bool exited = false;
  while (!(exited = watch.reap(status))) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      ::kill(-*pid, SIGKILL);
      ::kill(*pid, SIGKILL);
      while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (watch.fd() >= 0) fds[count++] = {watch.fd(), POLLIN, 0};
    if (output_open) fds[count++] = {out_read.get(), POLLIN, 0};
    // Without a pidfd the exit is noticed by polling every few milliseconds.
    const int slice = watch.fd() >= 0 ? static_cast<int>(std::min<long long>(left.count(), 1000)) : 10;
    if (::poll(fds, count, std::min(slice, static_cast<int>(left.count()))) < 0 && errno != EINTR) {
      ::usleep(10000);
    }
    if (output_open) read_available(out_read.get(), run.output, output_open);
  }
  // What the program wrote before it ended; a helper still holding the pipe is not waited for.
  if (output_open) read_available(out_read.get(), run.output, output_open);
  // The group keeps its number while a member lives, so this reaches only what it started.
  if (options.end_process_group && !run.timed_out) ::kill(-*pid, SIGKILL);

  if (!run.timed_out && status != -1 && WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
    run.succeeded = run.exit_code == 0;
  }
  return run;
}

Status start_detached(const std::vector<std::string>& argv) {
#ifdef POSIX_SPAWN_SETSID
  SpawnSetup setup(POSIX_SPAWN_SETSID);  // its own session: it outlives us and ignores our terminal
#else
  SpawnSetup setup(0);
#endif
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) setup.null_stream(fd);
  setup.close_other_descriptors();
  auto pid = setup.spawn(argv);
  if (!pid) return fail(pid.error());
  std::thread([pid = *pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace pastelo
