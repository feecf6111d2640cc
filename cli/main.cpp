// torvane: the command line for benches. See `torvane --help`.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

// Set by SIGINT and SIGTERM; the running operation's next request is then not sent, and the operation
// ends through its ordinary failure path (temporary files removed, exit status 130).
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { stopRequested.store(true); }

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking request returns to be stopped
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  InstallStopHandlers();
  const std::vector<std::string> args(argv + 1, argv + argc);
  torvane::cli::Environment environment;
  environment.isTerminal = isatty(STDOUT_FILENO) == 1;
  environment.language = torvane::resources::LanguageFromEnvironment();
  environment.stop = &stopRequested;
  return torvane::cli::RunCommandLine(args, std::cout, std::cerr, environment);
}
