// torvane: the command line for benches. See `torvane --help`.
#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "platform/Terminal.h"
#include "resources/Language.h"

namespace {

// Set by an interrupt (Ctrl-C) or a request to terminate; the running operation's next request is then
// not sent, and the operation ends through its ordinary failure path (temporary files removed, exit
// status 130). The production loop counts them instead: the first stops taking cameras, the second stops
// the running burns.
std::atomic<bool> stopRequested{false};
std::atomic<int> interrupts{0};

}  // namespace

int main(int argc, char** argv) {
  torvane::platform::StopOnInterrupt(stopRequested, &interrupts);
  const std::vector<std::string> args(argv + 1, argv + argc);
  torvane::cli::Environment environment;
  const torvane::platform::TerminalOutputs terminals = torvane::platform::PrepareTerminalOutput();
  environment.isTerminal = terminals.output;
  environment.errorIsTerminal = terminals.error;
  environment.terminalColumns = [](bool error) {
    return torvane::platform::TerminalColumns(error ? torvane::platform::OutputStream::Error
                                                    : torvane::platform::OutputStream::Standard);
  };
  environment.language = torvane::resources::UserInterfaceLanguage();
  environment.stop = &stopRequested;
  environment.interrupts = &interrupts;
  return torvane::cli::RunCommandLine(args, std::cout, std::cerr, environment);
}
