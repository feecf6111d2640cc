// torvane: the command line for benches. See `torvane --help`.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Terminal.h"

namespace {

// Set by SIGINT and SIGTERM; the running operation's next request is then not sent, and the operation
// ends through its ordinary failure path (temporary files removed, exit status 130). The production loop
// counts them instead: the first stops taking cameras, the second stops the running burns.
std::atomic<bool> stopRequested{false};
std::atomic<int> interrupts{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
  interrupts.fetch_add(1);
  stopRequested.store(true);
}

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
  environment.errorIsTerminal = isatty(STDERR_FILENO) == 1;
  environment.terminalColumns = [](bool error) {
    return torvane::cli::TerminalColumns(error ? STDERR_FILENO : STDOUT_FILENO);
  };
  environment.language = torvane::resources::LanguageFromEnvironment();
  environment.stop = &stopRequested;
  environment.interrupts = &interrupts;
  return torvane::cli::RunCommandLine(args, std::cout, std::cerr, environment);
}
