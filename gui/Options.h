// The dialog program's options: those of the shared start-up (frontend/CommonOptions.h), the same as on
// the command line:
//   --simulate[=CONFIG]   use the simulated camera (CONFIG: its configuration file)
//   --sim-flash FILE      the simulated camera's flash contents (implies --simulate)
//   --sim-part PART       the simulated camera's flash part (implies --simulate)
//   --device PATH         use only the camera with this device path
//   --port PORT           use only the camera on this USB port (e.g. 1-2.3)
//   --trace FILE          every request to the camera written into FILE
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/CommonOptions.h"

namespace torvane::gui {

struct GuiOptions : frontend::CommonOptions {};

struct OptionsResult {
  std::optional<GuiOptions> options;  // empty when the arguments are refused
  std::string error;
};

// `arguments` without the program name.
OptionsResult ParseOptions(const std::vector<std::string>& arguments);
constexpr const char* kUsage =
    "usage: torvane-gui [--simulate[=CONFIG]] [--sim-flash FILE] [--sim-part PART] [--device PATH] [--port PORT]\n"
    "                   [--trace FILE]\n"
    "       torvane-gui --version";

}  // namespace torvane::gui
