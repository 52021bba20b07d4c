// A temporary folder and an environment override for tests of the platform layer.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/utf.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#endif

namespace testsupport {

inline bool onWindows() { return platform::nativePathStyle == platform::PathStyle::windows; }

// Whether starting a program that does not exist fails at once here. Under qemu-user the child that
// posix_spawn makes runs as a forked copy, so its failed exec goes unseen and the start "succeeds".
inline constexpr const char* failedStartUnseen =
    "this system does not report a program that fails to start";
inline bool failedStartIsReported() {
#ifdef _WIN32
  return true;
#else
  char name[] = "/nonexistent/gmc-start-probe";
  char* arguments[] = {name, nullptr};
  pid_t child = 0;
  const int code = posix_spawn(&child, name, nullptr, nullptr, arguments, environ);
  if (code == 0) waitpid(child, nullptr, 0);
  return code != 0;
#endif
}

inline std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path fromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    unsigned char bytes[8] = {};
    (void)platform::randomBytes(bytes, sizeof bytes);
    std::string name = "gmc-test-";
    for (const unsigned char byte : bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      name += hex;
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::string path() const { return utf8(path_); }
  std::string path(const std::string& relative) const { return utf8(path_ / fromUtf8(relative)); }

  std::string write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = path_ / fromUtf8(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return utf8(file);
  }

  std::string makeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(path_ / fromUtf8(relative));
    return path(relative);
  }

 private:
  std::filesystem::path path_;
};

// Sets (or, given nothing, removes) a variable of this process's environment and restores it after.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), saved_(platform::environmentVariable(name_)) {
    set(name_, value);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
  ~ScopedEnvironmentVariable() { set(name_, saved_); }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    const std::u16string wideName = platform::toUtf16(name).value_or(u"");
    const std::u16string wideValue = platform::toUtf16(value.value_or("")).value_or(u"");
    SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wideName.c_str()),
                            value ? reinterpret_cast<const wchar_t*>(wideValue.c_str()) : nullptr);
#else
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace testsupport
