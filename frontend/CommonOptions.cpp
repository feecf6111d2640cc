/*
 * Recognises one of the options both programs share at args[index]. It returns No for a word it
 * does not know, so the caller can try its own options, and it advances index past a value given
 * as a separate word. --sim-flash and --sim-part also switch on simulation.
 */
#include "frontend/CommonOptions.h"

#include "platform/CameraPlatform.h"

namespace torvane::frontend {

const char* const kCommonOptionsHelp =
    "  --simulate[=CONFIG]  use the simulated camera (default, or configured by CONFIG)\n"
    "  --sim-flash FILE     keep the simulated flash in FILE across runs (implies --simulate)\n"
    "  --sim-part PART      the simulated flash is PART (ef3010, ...; implies --simulate)\n"
    "  --device PATH        use only the camera with this device path\n"
    "  --port PORT          use only the camera on this USB port (e.g. 1-2.3, as devices shows it;\n"
    "                       it stays the same when the camera is plugged again into that socket)\n"
    "  --trace FILE         write every camera request into FILE, one line each\n";

OptionTaken TakeCommonOption(const std::vector<std::string>& args, std::size_t& index, CommonOptions& options,
                             std::string& error) {
  const std::string& word = args[index];
  if (word == "--simulate") {
    options.simulate = true;
    return OptionTaken::Yes;
  }
  if (word.starts_with("--simulate=")) {
    options.simulate = true;
    options.simConfig = word.substr(std::string("--simulate=").size());
    if (options.simConfig.empty()) {
      error = "--simulate= needs a configuration file";
      return OptionTaken::Error;
    }
    return OptionTaken::Yes;
  }
  // Example: "--device=/dev/video2" gives name "--device" and value "/dev/video2". A bare
  // "--device" takes the next word instead.
  const std::size_t equals = word.find('=');
  const std::string name = word.substr(0, equals);
  std::string* target = name == "--sim-flash" ? &options.simFlash
                        : name == "--sim-part"  ? &options.simPart
                        : name == "--device"  ? &options.device
                        : name == "--port"    ? &options.port
                        : name == "--trace"   ? &options.trace
                                              : nullptr;
  if (target == nullptr) return OptionTaken::No;
  // Either "--device PATH" or "--device=PATH".
  std::string value;
  // "--device=" gives an empty value and never consumes the next word; a bare name as the last
  // word is refused the same way.
  if (equals != std::string::npos) {
    value = word.substr(equals + 1);
  } else if (index + 1 < args.size()) {
    value = args[++index];
  }
  if (value.empty()) {
    error = name + " needs a value";
    return OptionTaken::Error;
  }
  // Only --port is checked for form; other values are stored as given.
  if (name == "--port" && !platform::IsUsbPortPath(value)) {
    error = "--port takes a USB port path such as 1-2.3 (see torvane devices), not \"" + value + "\"";
    return OptionTaken::Error;
  }
  *target = value;
  // A flash file or part belongs to the simulated camera: the system's cameras are never meant by it.
  if (name == "--sim-flash" || name == "--sim-part") options.simulate = true;
  return OptionTaken::Yes;
}

}  // namespace torvane::frontend
