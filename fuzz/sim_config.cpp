// The simulated camera's configuration parser, over any text.
//
// Invariants:
//   - the parse gives a configuration or an error, never both and never neither; an error about one
//     line names a line the text has;
//   - an accepted configuration keeps its bounds (at most 16 devices; a camera's extension-unit node
//     below its node count; a part of the catalogue) and builds a simulator whose devices are exactly
//     the ones configured, in order, with their names and paths;
//   - blank lines and comment lines change nothing but the line numbers of errors.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "simcam/FlashCatalogue.h"
#include "simcam/SimCamera.h"
#include "simcam/SimConfig.h"

namespace {

using namespace torvane;
using namespace torvane::simcam;

std::size_t LineCount(std::string_view text) {
  std::size_t lines = 0;
  while (!text.empty()) {
    ++lines;
    const auto newline = text.find('\n');
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
  }
  return lines;
}

void CheckSimulator(const SimConfig& parsed) {
  SimConfig config = parsed;
  config.flash.file.clear();          // the fuzzer's paths are not read
  config.timing.realLatency = false;  // nor slept on
  SimCamera sim(config);
  FUZZ_CHECK(sim.LastError().empty(), "an accepted configuration builds without error");
  std::size_t count = 0;
  const platform::HResult enumerated = sim.EnumerateDevices(count);
  if (config.enumerationFails) {
    FUZZ_CHECK(enumerated != platform::kS_OK, "a failing enumeration fails");
    return;
  }
  FUZZ_CHECK(enumerated == (config.devices.empty() ? platform::kS_FALSE : platform::kS_OK), "the enumeration starts");
  FUZZ_CHECK(count == config.devices.size(), "the simulator has the devices configured");
  for (std::size_t i = 0; i < count; ++i) {
    const DeviceConfig& d = config.devices[i];
    std::string name;
    std::string path;
    const bool nameRead = sim.ReadFriendlyName(i, name) == platform::kS_OK;
    const bool pathRead = sim.ReadDevicePath(i, path) == platform::kS_OK;
    FUZZ_CHECK(nameRead == d.friendlyNameReadable, "a name reads exactly when configured readable");
    FUZZ_CHECK(!nameRead || name == d.friendlyName, "the name is the one configured");
    const bool camera = d.kind == DeviceConfig::Kind::Camera;
    FUZZ_CHECK(pathRead == (d.devicePathReadable && !(camera && config.faults.unreadableDevicePath)),
               "a path reads exactly when configured readable");
    FUZZ_CHECK(!pathRead || path == d.devicePath, "the path is the one configured");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText({data, size});
  const ConfigParseResult result = ParseSimConfig(text);
  FUZZ_CHECK(result.config.has_value() != !result.error.empty(), "a configuration or an error");

  if (!result.config) {
    if (result.error.rfind("line ", 0) == 0) {
      const std::size_t line = std::stoul(result.error.substr(5));
      FUZZ_CHECK(line >= 1 && line <= LineCount(text), "an error names a line the text has");
    }
  } else {
    const SimConfig& config = *result.config;
    FUZZ_CHECK(config.devices.size() <= kMaxConfigDevices, "at most 16 devices");
    for (const DeviceConfig& d : config.devices) {
      FUZZ_CHECK(d.kind != DeviceConfig::Kind::Camera || d.extensionUnitNode < d.nodeCount,
                 "a camera's unit node lies below its node count");
    }
    FUZZ_CHECK(FindFlashPart(config.flash.part) != nullptr, "the part is in the catalogue");
    CheckSimulator(config);
  }

  // A comment and a blank line in front change nothing but line numbers.
  if (size + 16 <= kMaxConfigBytes) {
    const ConfigParseResult again = ParseSimConfig("# a comment\n\n" + std::string(text));
    FUZZ_CHECK(again.config.has_value() == result.config.has_value(), "comment lines change nothing");
    std::string expected = result.error;
    if (expected.rfind("line ", 0) == 0) {
      const std::size_t digits = expected.find(':');
      expected = "line " + std::to_string(std::stoul(expected.substr(5)) + 2) + expected.substr(digits);
    }
    FUZZ_CHECK(again.error == expected, "comment lines change an error only by its line number");
  }
  return 0;
}
