/*
 * Checks how ParseOptions turns an argument list into an OptionsResult, which holds either the
 * parsed options or an error text. An accepted list fills the fields named by its options and
 * leaves every other field empty or false. A refused list leaves `options` empty and sets a
 * non-empty error.
 */
#include <gtest/gtest.h>

#include "gui/Options.h"

namespace torvane::gui {
namespace {

TEST(Options, PortNamesAUsbPort) {
  // Both the separate-value form and the `=` form are accepted, and either may follow other
  // options.
  EXPECT_EQ(ParseOptions({"--port", "1-2.3"}).options->port, "1-2.3");
  EXPECT_EQ(ParseOptions({"--simulate", "--port=2-1"}).options->port, "2-1");
  EXPECT_EQ(ParseOptions({}).options->port, "");
  // These are refused: a missing value, an empty value, a device path, and a port path with a
  // `:1.0` interface suffix.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--port"}, {"--port="}, {"--port", "/dev/video0"}, {"--port=1-2:1.0"}}) {
    const OptionsResult r = ParseOptions(bad);
    EXPECT_FALSE(r.options) << bad.back();
    // Each refusal names the option, so the error says which argument was wrong.
    EXPECT_NE(r.error.find("--port"), std::string::npos) << r.error;
  }
  EXPECT_NE(ParseOptions({"--port", "/dev/video0"}).error.find("takes a USB port path such as 1-2.3"),
            std::string::npos);
}

TEST(Options, TheSimulatorAndDeviceOptionsAreTaken) {
  // `device` and `trace` default to empty, so most rows leave them out.
  struct Case {
    std::vector<std::string> arguments;
    bool accepted;
    bool simulate;
    std::string config;
    std::string flash;
    std::string device = {};
    std::string trace = {};
  };
  // `--sim-flash` on its own turns `simulate` on. An unknown option and a bare file name are both
  // refused.
  const std::vector<Case> cases{
      {{}, true, false, "", ""},
      {{"--simulate"}, true, true, "", ""},
      {{"--simulate=bench.cfg"}, true, true, "bench.cfg", ""},
      {{"--sim-flash", "flash.bin"}, true, true, "", "flash.bin"},
      {{"--simulate", "--sim-flash=f.bin"}, true, true, "", "f.bin"},
      {{"--sim-flash"}, false, false, "", ""},
      {{"--simulate="}, false, false, "", ""},
      {{"--verbose"}, false, false, "", ""},
      {{"rom.src"}, false, false, "", ""},
      {{"--device", "/dev/video2"}, true, false, "", "", "/dev/video2"},
      {{"--simulate", "--device=/dev/video1"}, true, true, "", "", "/dev/video1"},
      {{"--device"}, false, false, "", ""},
      {{"--device="}, false, false, "", ""},
      {{"--simulate", "--trace", "t.txt"}, true, true, "", "", "", "t.txt"},
      {{"--trace"}, false, false, "", ""},
  };
  for (const Case& c : cases) {
    const OptionsResult result = ParseOptions(c.arguments);
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
    // ASSERT rather than EXPECT, so that a wrong acceptance ends the case before `options` is
    // dereferenced below.
    ASSERT_EQ(result.options.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_FALSE(result.error.empty());
      continue;
    }
    EXPECT_EQ(result.options->simulate, c.simulate);
    EXPECT_EQ(result.options->simConfig, c.config);
    EXPECT_EQ(result.options->simFlash, c.flash);
    EXPECT_EQ(result.options->device, c.device);
    EXPECT_EQ(result.options->trace, c.trace);
  }
}

}  // namespace
}  // namespace torvane::gui
