// Starting a program detached from this one, with a thread that reaps it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/process_posix.h"
#include "platform/system_error.h"

extern char** environ;

namespace platform {
namespace {

class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A session of its own, no blocked signals, and SIGPIPE back to its default even if ignored
    // here.
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Without a waiter the finished child would stay a zombie for as long as this process runs.
void reapLater(pid_t child) {
  try {
    std::thread([child] {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child still runs; only its exit status lingers.
  }
}

bool holdsZero(const std::string& text) { return text.find('\0') != std::string::npos; }

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words =
      arguments.empty() ? std::vector<std::string>{program} : arguments;
  if (holdsZero(program)) return Error{"start " + program + ": " + systemErrorText(EINVAL)};
  std::vector<char*> argv;
  for (std::string& word : words) {
    if (holdsZero(word)) return Error{"start " + program + ": " + systemErrorText(EINVAL)};
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const SpawnSettings settings;
  pid_t child = 0;
  const int code = posix_spawnp(&child, program.c_str(), settings.actions(), settings.attributes(),
                                argv.data(), environ);
  if (code != 0) return Error{"start " + program + ": " + systemErrorText(code)};
  return child;
}

}  // namespace

Result<void> startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  const Result<pid_t> child = spawn(program, arguments);
  if (!child) return child.error();
  reapLater(*child);
  return {};
}

Result<int> runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
  const Result<pid_t> child = spawn(program, arguments);
  if (!child) return child.error();
  int status = 0;
  while (waitpid(*child, &status, 0) < 0) {
    if (errno != EINTR) return Error{"wait for " + program + ": " + systemErrorText(errno)};
  }
  if (!WIFEXITED(status)) return Error{program + " did not end by itself"};
  return WEXITSTATUS(status);
}

}  // namespace platform
