// The program's options, as on the command line: the simulated camera, and which camera to use.
//   --simulate[=CONFIG]   use the simulated camera (CONFIG: its configuration file)
//   --sim-flash FILE      the simulated camera's flash contents (implies --simulate)
//   --device PATH         use only the camera with this device path
//   --port PORT           use only the camera on this USB port (e.g. 1-2.3)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvane::gui {

struct GuiOptions {
  bool simulate = false;
  std::optional<std::string> simulatorConfig;
  std::optional<std::string> simulatorFlash;
  std::optional<std::string> device;
  std::optional<std::string> port;
};

struct OptionsResult {
  std::optional<GuiOptions> options;  // empty when the arguments are refused
  std::string error;
};

// `arguments` without the program name.
OptionsResult ParseOptions(const std::vector<std::string>& arguments);
constexpr const char* kUsage =
    "usage: torvane-gui [--simulate[=CONFIG]] [--sim-flash FILE] [--device PATH] [--port PORT]";

}  // namespace torvane::gui
