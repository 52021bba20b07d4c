// Starting programs: detached ones are reaped by one task for all of them, through a process file
// descriptor each; the ones run to their end are waited for by their caller and ended with this
// process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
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
  // Standard error goes to `errors` when it is a descriptor, else to the null device.
  explicit SpawnSettings(int errors) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errors >= 0) {
      posix_spawn_file_actions_adddup2(&actions_, errors, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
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

// This process's environment with `variables` in place of any of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& variables) {
  std::vector<std::string> result;
  const auto replaced = [&variables](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::any_of(variables.begin(), variables.end(), [name](const std::string& variable) {
      return std::string_view(variable).substr(0, variable.find('=')) == name;
    });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) result.emplace_back(*entry);
  }
  result.insert(result.end(), variables.begin(), variables.end());
  return result;
}

bool holdsZero(const std::string& text) { return text.find('\0') != std::string::npos; }

// Pointers into `words`, ended by a null pointer, as exec takes them.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

struct Launch {
  std::vector<std::string> variables;  // added to the environment
  int errors = -1;                     // standard error's descriptor; the null device when -1
};

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                    const Launch& launch) {
  std::vector<std::string> words =
      arguments.empty() ? std::vector<std::string>{program} : arguments;
  std::vector<std::string> environment =
      launch.variables.empty() ? std::vector<std::string>{} : environmentWith(launch.variables);
  if (holdsZero(program) || std::any_of(words.begin(), words.end(), holdsZero) ||
      std::any_of(environment.begin(), environment.end(), holdsZero)) {
    return Error{"start " + program + ": " + systemErrorText(EINVAL)};
  }
  std::vector<char*> argv = pointers(words);
  std::vector<char*> envp = pointers(environment);
  const SpawnSettings settings(launch.errors);
  pid_t child = 0;
  const int code = posix_spawnp(&child, program.c_str(), settings.actions(), settings.attributes(),
                                argv.data(), launch.variables.empty() ? environ : envp.data());
  if (code != 0) return Error{"start " + program + ": " + systemErrorText(code)};
  return child;
}

// One task waits for every detached child: each is watched through a process descriptor, so a
// burst of launches costs descriptors, not threads.
class Reaper {
 public:
  void reap(pid_t child) {
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    std::scoped_lock lock(mutex_);
    if (watch < 0 || !running()) {
      // Without it the finished child stays a zombie until this process ends.
      if (watch >= 0) close(watch);
      return;
    }
    added_.push_back({watch, child});
    // Fails only with the counter full, when the task has a wake-up waiting anyway.
    (void)eventfd_write(wake_, 1);
  }

 private:
  struct Child {
    int watch;
    pid_t pid;
  };

  // Starts the task on first use; false when it cannot run. The caller holds the mutex.
  bool running() {
    if (started_) return wake_ >= 0;
    started_ = true;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      close(wake_);
      wake_ = -1;
    }
    return wake_ >= 0;
  }

  void run() {
    std::vector<Child> children;
    for (;;) {
      std::vector<pollfd> watched{{wake_, POLLIN, 0}};
      for (const Child& child : children) watched.push_back({child.watch, POLLIN, 0});
      if (poll(watched.data(), watched.size(), -1) < 0) {
        // Nothing to do but try again; a failure other than an interruption is not hurried.
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      // Fails only when a child, not reap(), woke the task: nothing to take then.
      eventfd_t wakes = 0;
      (void)eventfd_read(wake_, &wakes);
      std::vector<Child> left;
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (watched[i + 1].revents == 0) {
          left.push_back(children[i]);
          continue;
        }
        while (waitpid(children[i].pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(children[i].watch);
      }
      std::scoped_lock lock(mutex_);
      left.insert(left.end(), added_.begin(), added_.end());
      added_.clear();
      children = std::move(left);
    }
  }

  std::mutex mutex_;  // guards everything below
  bool started_ = false;
  int wake_ = -1;
  std::vector<Child> added_;
};

// Never destroyed: its task, and tasks still waiting for a program, run while the process ends.
Reaper& reaper() {
  static Reaper* const instance = new Reaper;
  return *instance;
}

// The programs runToEnd waits for, so that they end with this process.
struct Running {
  std::mutex mutex;  // guards everything below
  bool stopping = false;
  std::vector<pid_t> children;
};

// Never destroyed either, for the same reason.
Running& running() {
  static Running* const instance = new Running;
  return *instance;
}

void forget(pid_t child) {
  std::scoped_lock lock(running().mutex);
  auto& children = running().children;
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

// A descriptor for the child's standard error that can be measured afterwards; -1 when there is
// none, and the child writes to the null device instead.
int errorRecord() { return memfd_create("errors", MFD_CLOEXEC); }

bool holdsBytes(int descriptor) {
  struct stat status {};
  return descriptor >= 0 && fstat(descriptor, &status) == 0 && status.st_size > 0;
}

}  // namespace

Result<void> startDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& variables) {
  const Result<pid_t> child = spawn(program, arguments, {variables, -1});
  if (!child) return child.error();
  reaper().reap(*child);
  return {};
}

Result<void> startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  return startDetached(program, arguments, {});
}

Result<Ended> runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& variables) {
  const int errors = errorRecord();
  const auto started = std::chrono::steady_clock::now();
  Result<pid_t> child = Error{program + " not started: this process is ending"};
  {
    // Started under the lock, so that stopRunningPrograms either sees the child or stops its start.
    std::scoped_lock lock(running().mutex);
    if (!running().stopping) {
      child = spawn(program, arguments, {variables, errors});
      if (child) running().children.push_back(*child);
    }
  }
  if (!child) {
    if (errors >= 0) close(errors);
    return child.error();
  }
  // Forgotten once it has ended but before it is reaped, so that its number, free again after
  // that, is never signalled.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(*child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  forget(*child);
  int status = 0;
  int waited = 0;
  while ((waited = waitpid(*child, &status, 0)) < 0 && errno == EINTR) {
  }
  const int waitFailure = errno;
  Ended ended;
  ended.lasted = std::chrono::steady_clock::now() - started;
  ended.wroteErrors = holdsBytes(errors);
  if (errors >= 0) close(errors);
  if (waited < 0) return Error{"wait for " + program + ": " + systemErrorText(waitFailure)};
  if (WIFEXITED(status)) ended.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  std::scoped_lock lock(running().mutex);
  ended.stopped = running().stopping && !ended.exitStatus;
  return ended;
}

void stopRunningPrograms() {
  std::scoped_lock lock(running().mutex);
  running().stopping = true;
  // Each child leads a process group of its own (a session, in fact) while it is not yet reaped.
  for (const pid_t child : running().children) kill(-child, SIGTERM);
}

}  // namespace platform
