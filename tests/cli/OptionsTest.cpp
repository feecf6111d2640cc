// The command line's options as a person types them: --version, -q, -v, COMMAND --help for every command
// and sub-command, identity options with 0x, and their exit statuses.
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/Texts.h"
#include "rom/RomImage.h"
#include "tests/cli/CliHarness.h"

namespace {

using namespace torvane_cli_test;

// One row of the table: a label printed with any failure, the arguments passed to Torvane, the
// expected exit status and a piece of text that the run's output must contain.
struct Case {
  const char* what;
  std::vector<std::string> args;
  int status;
  // Which stream is searched depends on the status: a status of 0 searches standard output and any
  // other status searches standard error. An empty string is always found, so for such a row only
  // the status is checked.
  const char* out;  // expected in standard output (or, for a refusal, in standard error)
};

TEST_F(CommandLine, NewOptionsAndTheirExitStatuses) {
  // The table uses status 0 for success, 2 for a refused command line, such as a bad hexadecimal
  // identity or an unknown option, and 1 for an operation that ran and failed, such as a simulated
  // part too small for the sample image.
  const std::vector<Case> cases = {
      {"version", {"--version"}, 0, "torvane 0.1.0\nbuild: "},
#ifdef _WIN32
      {"version's platform", {"--version"}, 0, "\nplatform: Windows "},
#else
      {"version's platform", {"--version"}, 0, "\nplatform: Linux "},
#endif
      {"help of the program", {"--help"}, 0, "  -q, --quiet"},
      {"help of devices", {"devices", "--help"}, 0, "Usage: torvane [global options] devices"},
      {"help of burn", {"burn", "--help"}, 0, "Usage: torvane [global options] burn IMAGE"},
      {"help of erase", {"erase", "-h"}, 0, "Usage: torvane [global options] erase"},
      {"help of export", {"export", "--help"}, 0, "Usage: torvane [global options] export [--output FILE|-]"},
      {"help of version", {"version", "--help"}, 0, "Usage: torvane [global options] version"},
      {"help of image", {"image", "--help"}, 0, "Usage: torvane image show IMAGE\n       torvane image set"},
      {"help before image", {"--help", "image"}, 0, "Usage: torvane image show IMAGE\n       torvane image set"},
      {"help of image show", {"image", "show", "--help"}, 0, "Usage: torvane image show IMAGE\nShows"},
      {"help of image set", {"image", "set", "--help"}, 0, "Usage: torvane image set IMAGE"},
      {"help of image new", {"image", "new", "--help"}, 0, "Usage: torvane image new OUTPUT"},
      {"vid with 0x", {"image", "set", "copy.rom", "--vid", "0x1209", "--pid", "0XBEEF"}, 0, "Saved "},
      {"image new with 0x", {"image", "new", "new.rom", "--vid", "0xabcd"}, 0, ""},
      {"0x alone", {"image", "set", "copy.rom", "--vid", "0x"}, 2, "--vid takes one to four hexadecimal digits"},
      {"five digits after 0x", {"image", "set", "copy.rom", "--pid", "0x12345"}, 2, "--pid takes one to four"},
      {"0x with a bad digit", {"--simulate", "burn", TORVANE_SAMPLE, "--vid", "0x12g"}, 2, "--vid takes one to four"},
      {"image alone", {"image"}, 2, "image needs one of: show, set, new"},
      {"stdout of all", {"--simulate", "export", "--all", "--output", "-"}, 2, "it takes no --all"},
      {"stdout with json", {"--simulate", "export", "--json", "--output", "-"}, 2, "it takes no --json"},
      {"force of a burn", {"--simulate", "burn", TORVANE_SAMPLE, "--force"}, 2, "unknown option --force for burn"},
      {"a simulated part too small", {"--sim-part", "ef3010", "burn", TORVANE_SAMPLE}, 1, "ef3010 (64 KiB)"},
      {"a simulated part burnt", {"--sim-part=bf49", "burn", TORVANE_SAMPLE}, 0, "Burn Successes!"},
      {"an unknown simulated part", {"--sim-part", "xx", "version"}, 2, "no flash part \"xx\" (it has c22011, "},
  };
  // The copy must exist before the loop, because "vid with 0x" saves into it. The refused rows
  // also name it, and the read-back after the loop shows that they left the saved identities in
  // place.
  fs::copy_file(TORVANE_SAMPLE, Path("copy.rom"));
  for (const Case& c : cases) {
    // Each row is a separate run. EXPECT rather than ASSERT lets every row report its own failure
    // instead of stopping at the first.
    const Outcome run = Torvane(c.args);
    // Standard error is appended so that a wrong status shows the program's own message.
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.out), std::string::npos)
        << c.what << ":\n" << run.out << run.err;
  }
  // The identities given as 0x1209 and 0XBEEF read back as bare lowercase digits, so either prefix
  // case is accepted.
  const Outcome shown = Torvane({"image", "show", "copy.rom"});
  EXPECT_NE(shown.out.find("Vendor id:        1209\nProduct id:       beef\n"), std::string::npos) << shown.out;
  // new.rom comes from the "image new with 0x" row, whose empty expected text checked only its
  // status; its vendor id is checked here instead.
  EXPECT_NE(Torvane({"image", "show", "new.rom"}).out.find("Vendor id:        abcd"), std::string::npos);
}

TEST_F(CommandLine, QuietSaysOnlyTheResultAndVerboseEachStep) {
  // -q placed before the command acts as a global option; the run's whole output must be the one
  // result line.
  const Outcome quiet = Torvane({"-q", "--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "Burn Successes!\n");
  EXPECT_EQ(quiet.err, "");
  // A failure still says what happened, on standard error.
  const Outcome failed = Torvane({Config("fail.conf", "erase_ms = 0\nfault.fail_request = 3000\n"), "burn",
                                  TORVANE_SAMPLE, "--quiet"});
  // With the configured request fault, the burn fails with status 1. Quiet still prints the result
  // line on standard output and the reason on standard error.
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "Burn Failed!\n");
  EXPECT_NE(failed.err.find("Check Data Failed!\nDuring programming at flash address"), std::string::npos) << failed.err;
  // -q is also accepted after the command name; export's quiet output is its result line followed
  // by the output path.
  const Outcome exported = Torvane({"--sim-flash", "flash.bin", "export", "-q", "--output", "copy.bin"});
  EXPECT_EQ(exported.out, "Export Rom Successes!\ncopy.bin\n");

  // Plain output: a line per step, after the time of day; no bare "OK!" lines; with -v each step's
  // requests and time when it ends.
  const Outcome verbose = Torvane({"--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE, "-v"});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  // A plain step line: HH:MM:SS, two spaces, then one of the six step names, with nothing else on
  // the line.
  static const std::regex stepLine("^[0-9]{2}:[0-9]{2}:[0-9]{2}  (identification|erase|blank check|programming|"
                                   "full verification|protection on)$");
  // The line -v adds when a step ends: step name, request count, then seconds with exactly three
  // decimals.
  static const std::regex figures("^(identification|erase|blank check|programming|full verification|"
                                  "protection on): [0-9]+ requests, [0-9]+\\.[0-9]{3} s$");
  std::istringstream lines(verbose.out);
  std::size_t steps = 0, measured = 0;
  std::uint64_t requests = 0;
  // Each line is matched against both patterns; adding the bool from regex_match counts the step
  // lines.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line, "OK!");
    steps += std::regex_match(line, stepLine);
    if (std::regex_match(line, figures)) {
      ++measured;
      // The count starts after ": ", and stoull stops at the space that follows it. For example,
      // "erase: 12 requests, 0.500 s" adds 12.
      requests += std::stoull(line.substr(line.find(": ") + 2));
    }
  }
  // Each of the six steps named in the patterns must appear once as a step line and once with its
  // figures.
  EXPECT_EQ(steps, 6u) << verbose.out;
  EXPECT_EQ(measured, 6u) << verbose.out;
  // The steps' requests are the burn's (all but the few of finding the camera).
  EXPECT_GT(requests, 20000u);
}

#ifdef TORVANE_GUI_BINARY
// The display variables are set empty so the program has no display to use; --version must still
// answer with status 0.
TEST_F(CommandLine, TheDialogProgramSaysItsVersionWithoutADisplay) {
  const Outcome run = torvane::testsupport::RunProgram(
      TORVANE_GUI_BINARY, {"--version"}, dir_, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  EXPECT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can only match at the start, so this checks the output begins with the
  // name and version.
  EXPECT_EQ(run.out.rfind("torvane-gui 0.1.0\nbuild: ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nplatform: "), std::string::npos) << run.out;
}
#endif

}  // namespace

namespace {

using namespace torvane_cli_test;

// In the Chinese locale the command line's own texts are Chinese as the string table's are: the steps,
// the dialog's fixed messages it passes on; in the English locale the dialog's two built-in Chinese texts
// are English.
TEST_F(CommandLine, MessagesComeInOneLanguage) {
  // The same failing configuration is used for both languages, so only the language of the texts
  // differs between the runs.
  const std::string failing = Config("fail.conf", "erase_ms = 0\nfault.fail_request = 3000\n");
#ifndef _WIN32  // Windows takes the language from the user's interface language, not from LANG
  // The third argument sets LANG for this run only.
  const Outcome chinese = Torvane({failing, "burn", TORVANE_SAMPLE}, {}, {{"LANG", "zh_CN.UTF-8"}});
  EXPECT_EQ(chinese.status, 1);
  for (const char* text : {"烧录中...", "  识别闪存\n", "  擦除\n", "  写入\n", "烧录失败！"})
    EXPECT_NE(chinese.out.find(text), std::string::npos) << text << "\n" << chinese.out;
  // Absence checks: none of the English step or result texts may appear alongside the Chinese
  // ones.
  for (const char* text : {"programming", "erase\n", "Burn"}) EXPECT_EQ(chinese.out.find(text), std::string::npos) << text;
  EXPECT_NE(chinese.err.find("数据校验失败！\n在写入时（闪存地址 0x"), std::string::npos) << chinese.err;
  EXPECT_NE(chinese.err.find("摄像头拒绝了请求（0x80004005, /dev/video0: "), std::string::npos) << chinese.err;
  EXPECT_NE(chinese.err.find("\n闪存已部分写入：请重新烧录。"), std::string::npos) << chinese.err;
  for (const char* text : {"Check Data Failed!", "During", "flash address", "burn it again"})
    EXPECT_EQ(chinese.err.find(text), std::string::npos) << text << "\n" << chinese.err;
#endif

  // Without a LANG override, the same failure is expected with English step and error texts.
  const Outcome english = Torvane({failing, "burn", TORVANE_SAMPLE});
  EXPECT_NE(english.out.find("  programming\n"), std::string::npos) << english.out;
  EXPECT_NE(english.err.find("Check Data Failed!\nDuring programming at flash address 0x"), std::string::npos)
      << english.err;

  using torvane::cli::Localized;
  using torvane::resources::Language;
  // Localized turns a known Chinese built-in text into English. With Language::Chinese it returns
  // the text unchanged, and an English text passes through unchanged in English.
  EXPECT_EQ(Localized("无法打开文件", Language::English), "Cannot open the file");
  EXPECT_EQ(Localized("最多只能输入32字符", Language::English), "At most 32 characters can be entered");
  EXPECT_EQ(Localized("无法打开文件", Language::Chinese), "无法打开文件");
  EXPECT_EQ(Localized("Check Data Failed!", Language::English), "Check Data Failed!");
}

}  // namespace
