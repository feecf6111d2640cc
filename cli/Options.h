// Parsing of the command line: global options, the command and its own options. Parsing only: no
// file is opened and no camera is touched here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/CommonOptions.h"

namespace torvane::cli {

// Exit statuses, one meaning each (documented in --help and the README).
constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;     // the operation failed
constexpr int kExitUsage = 2;      // bad usage or bad input file
constexpr int kExitNoCamera = 3;   // no camera found (none qualifies), or the one named by --device or --port is not there
constexpr int kExitInterrupted = 130;  // stopped by SIGINT or SIGTERM

// `Image` is "image" without its sub-command: only its help is shown.
enum class Command { None, Devices, Burn, Erase, Export, Version, Image, ImageShow, ImageSet, ImageNew };

// How much the command says: -q only the errors and the final result; -v also each step's requests and
// time.
enum class Verbosity { Quiet, Normal, Verbose };

// The options both programs take (--simulate, --sim-flash, --device, --port, --trace) come from the
// shared start-up (frontend/CommonOptions.h); the rest are the command line's own.
struct Options : frontend::CommonOptions {
  bool help = false;
  bool version = false;  // --version: the program's version, build and platform
  Verbosity verbosity = Verbosity::Normal;
  // Camera commands: every qualifying camera at once (--all); the production loop (burn --watch); one
  // JSON record per camera and operation appended to a log (--log FILE); the result as one JSON
  // document on standard output (--json). Given before the command or among its options.
  bool all = false;
  bool watch = false;
  std::string log;
  bool json = false;
  bool detail = false;            // devices --detail: each qualifying camera's flash part and version
  Command command = Command::None;
  std::string commandName;        // as typed, for messages and per-command help
  std::vector<std::string> positional;
  std::vector<std::string> rawArgs;   // image new: the words after the command, for the sample builder
  std::optional<std::string> vid, pid, name;
  std::optional<std::string> output;   // export --output ("-": standard output)
  bool force = false;                  // export --force: an existing file is replaced
  std::string verify = "full";         // burn --verify sampled|full
};

struct ParseResult {
  Options options;
  std::string error;  // non-empty: a usage error, to be shown with the exit status kExitUsage
};

ParseResult ParseArguments(const std::vector<std::string>& args);

// The help text of the whole program, or of one command when `command` is not None.
std::string HelpText(Command command);

}  // namespace torvane::cli
