#include <gtest/gtest.h>

#include "gui/Options.h"

namespace torvane::gui {
namespace {

TEST(Options, PortNamesAUsbPort) {
  EXPECT_EQ(ParseOptions({"--port", "1-2.3"}).options->port, "1-2.3");
  EXPECT_EQ(ParseOptions({"--simulate", "--port=2-1"}).options->port, "2-1");
  EXPECT_FALSE(ParseOptions({}).options->port);
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--port"}, {"--port="}, {"--port", "/dev/video0"}, {"--port=1-2:1.0"}}) {
    const OptionsResult r = ParseOptions(bad);
    EXPECT_FALSE(r.options) << bad.back();
    EXPECT_NE(r.error.find("--port needs a USB port path"), std::string::npos) << r.error;
  }
}

TEST(Options, TheSimulatorAndDeviceOptionsAreTaken) {
  struct Case {
    std::vector<std::string> arguments;
    bool accepted;
    bool simulate;
    std::optional<std::string> config;
    std::optional<std::string> flash;
    std::optional<std::string> device = std::nullopt;
  };
  const std::vector<Case> cases{
      {{}, true, false, std::nullopt, std::nullopt},
      {{"--simulate"}, true, true, std::nullopt, std::nullopt},
      {{"--simulate=bench.cfg"}, true, true, "bench.cfg", std::nullopt},
      {{"--sim-flash", "flash.bin"}, true, true, std::nullopt, "flash.bin"},
      {{"--simulate", "--sim-flash=f.bin"}, true, true, std::nullopt, "f.bin"},
      {{"--sim-flash"}, false, false, std::nullopt, std::nullopt},
      {{"--simulate="}, false, false, std::nullopt, std::nullopt},
      {{"--verbose"}, false, false, std::nullopt, std::nullopt},
      {{"rom.src"}, false, false, std::nullopt, std::nullopt},
      {{"--device", "/dev/video2"}, true, false, std::nullopt, std::nullopt, "/dev/video2"},
      {{"--simulate", "--device=/dev/video1"}, true, true, std::nullopt, std::nullopt, "/dev/video1"},
      {{"--device"}, false, false, std::nullopt, std::nullopt},
      {{"--device="}, false, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const OptionsResult result = ParseOptions(c.arguments);
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
    ASSERT_EQ(result.options.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_FALSE(result.error.empty());
      continue;
    }
    EXPECT_EQ(result.options->simulate, c.simulate);
    EXPECT_EQ(result.options->simulatorConfig, c.config);
    EXPECT_EQ(result.options->simulatorFlash, c.flash);
    EXPECT_EQ(result.options->device, c.device);
  }
}

}  // namespace
}  // namespace torvane::gui
