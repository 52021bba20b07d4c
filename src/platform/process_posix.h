// Running another program to its end, on systems where a desktop dialog is such a program, and
// starting one with more in its environment.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

// How a program run to its end ended.
struct Ended {
  std::optional<int> exitStatus;  // none when a signal ended it
  std::optional<int> signal;      // the signal that ended it
  bool wroteErrors = false;       // it wrote to its standard error
  std::chrono::steady_clock::duration lasted{};
  bool stopped = false;  // stopRunningPrograms ended it
};

// Runs `program` (found through PATH) with `arguments`, standard input and output on the null
// device and `variables` ("NAME=value") in its environment over this process's own, and waits for
// it in the calling task; an error when it could not be started, or when stopRunningPrograms came
// first. The first argument is the program's own name.
Result<Ended> runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& variables = {});

// Ends every program that runToEnd waits for (SIGTERM to its process group) and lets runToEnd start
// none from now on: nothing it started outlives this process.
void stopRunningPrograms();

// startDetached with `variables` ("NAME=value") in the program's environment over this process's
// own.
Result<void> startDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& variables);

}  // namespace platform
