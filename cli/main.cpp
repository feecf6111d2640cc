// torvane: the command line for benches. See `torvane --help`.
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "platform/Terminal.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  torvane::cli::Environment environment;
  environment.isTerminal = torvane::platform::PrepareTerminalOutput();
  environment.language = torvane::resources::UserInterfaceLanguage();
  return torvane::cli::RunCommandLine(args, std::cout, std::cerr, environment);
}
