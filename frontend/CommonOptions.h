// The options both programs take (the command line before its command, the dialog on its own): which
// cameras (the simulated ones, from a configuration, with a flash file; or the system's) and which one
// of them, and the request trace.
//
//   --simulate[=CONFIG]  the simulated cameras (CONFIG: their configuration file)
//   --sim-flash FILE     the simulated flash kept in FILE (implies --simulate)
//   --sim-part PART      the simulated flash is this part of the simulator's catalogue (implies --simulate)
//   --device PATH        only the camera with this device path
//   --port PORT          only the camera on this USB port (1-2.3)
//   --trace FILE         every request to a camera written into FILE
//
// A value follows its option as the next word or after '=' ("--device /dev/video2", "--device=/dev/video2").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/DeviceFilter.h"

namespace torvane::frontend {

struct CommonOptions {
  bool simulate = false;
  std::string simConfig;  // empty: the default simulated camera
  std::string simFlash;   // --sim-flash FILE
  std::string simPart;    // --sim-part PART
  std::string device;     // --device PATH
  std::string port;       // --port PORT
  std::string trace;      // --trace FILE

  platform::DeviceSelection Selection() const { return {device, port}; }
};

enum class OptionTaken {
  No,     // not one of the common options: the program's own, or a mistake
  Yes,    // taken; `index` is on the last word it used
  Error,  // one of them, refused: `error` says why
};

// Looks at args[index] and, when it is a common option, takes it (and its value).
OptionTaken TakeCommonOption(const std::vector<std::string>& args, std::size_t& index, CommonOptions& options,
                             std::string& error);

// Their lines for a program's --help, two spaces in.
extern const char* const kCommonOptionsHelp;

}  // namespace torvane::frontend
