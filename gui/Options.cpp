#include "gui/Options.h"

#include "platform/CameraPlatform.h"

namespace torvane::gui {

OptionsResult ParseOptions(const std::vector<std::string>& arguments) {
  GuiOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--simulate") {
      options.simulate = true;
    } else if (argument.starts_with("--simulate=")) {
      options.simulate = true;
      options.simulatorConfig = argument.substr(std::string("--simulate=").size());
      if (options.simulatorConfig->empty()) return {std::nullopt, "--simulate= needs a configuration file"};
    } else if (argument == "--sim-flash") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return {std::nullopt, "--sim-flash needs a file"};
      options.simulate = true;
      options.simulatorFlash = arguments[++i];
    } else if (argument.starts_with("--sim-flash=")) {
      options.simulate = true;
      options.simulatorFlash = argument.substr(std::string("--sim-flash=").size());
      if (options.simulatorFlash->empty()) return {std::nullopt, "--sim-flash needs a file"};
    } else if (argument == "--device" || argument.starts_with("--device=")) {
      if (argument == "--device") {
        if (i + 1 >= arguments.size()) return {std::nullopt, "--device needs a device path"};
        options.device = arguments[++i];
      } else {
        options.device = argument.substr(std::string("--device=").size());
      }
      if (options.device->empty()) return {std::nullopt, "--device needs a device path"};
    } else if (argument == "--port" || argument.starts_with("--port=")) {
      std::string port;
      if (argument == "--port") {
        if (i + 1 < arguments.size()) port = arguments[++i];
      } else {
        port = argument.substr(std::string("--port=").size());
      }
      if (!platform::IsUsbPortPath(port))
        return {std::nullopt, "--port needs a USB port path such as 1-2.3, not \"" + port + "\""};
      options.port = port;
    } else {
      return {std::nullopt, "unknown option: " + argument};
    }
  }
  return {options, {}};
}

}  // namespace torvane::gui
