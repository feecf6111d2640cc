// The files the command line writes and replaces: export to standard output, a file replaced only with
// --force and with its owner and group kept, a blank flash exported with a warning, the simulator's
// flash file named in its configuration saved back.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include <gtest/gtest.h>

#include "rom/RomImage.h"
#include "tests/cli/CliHarness.h"

namespace {

using namespace torvane_cli_test;

TEST_F(CommandLine, ExportToStandardOutputIsTheFlashByteForByte) {
  ASSERT_EQ(Torvane({"--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE}).status, 0);
  // Nothing but the image on standard output, not a byte changed (on Windows: no line end translated).
  const Outcome exported = Torvane({"--sim-flash", "flash.bin", "export", "--output", "-"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(exported.out == ReadText(Path("flash.bin"))) << exported.out.size() << " bytes";
  EXPECT_NE(exported.err.find("Export Rom Successes!"), std::string::npos) << exported.err;
  EXPECT_FALSE(fs::exists(Path("-")));
#ifndef _WIN32
  // Through a pipe into cmp, as a script would use it.
  const std::string command = "cd '" + dir_.string() + "' && LANG=C '" + TORVANE_BINARY +
                              "' --sim-flash flash.bin export --output - 2>/dev/null </dev/null | cmp - flash.bin";
  EXPECT_EQ(std::system(command.c_str()), 0);
#endif
}

TEST_F(CommandLine, AnExistingFileIsReplacedOnlyWithForce) {
  ASSERT_EQ(Torvane({"--sim-flash", "flash.bin", "burn", TORVANE_SAMPLE}).status, 0);
  WriteBytes(Path("master.rom"), {1, 2, 3});
  // Refused before any camera is touched: the trace holds no request.
  const Outcome refused =
      Torvane({"--sim-flash", "flash.bin", "--trace", "trace.txt", "export", "--output", "master.rom"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("master.rom exists already: give --force to replace it"), std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadBytes(Path("master.rom")), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadText(Path("trace.txt")).find(" node="), std::string::npos);

  const Outcome forced = Torvane({"--sim-flash", "flash.bin", "export", "--output", "master.rom", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadBytes(Path("master.rom")), ReadBytes(Path("flash.bin")));

  // The name built from the firmware is checked too, once it is known (before the flash is read).
  ASSERT_EQ(Torvane({"--sim-flash", "flash.bin", "export"}).status, 0);
  const Outcome again = Torvane({"--sim-flash", "flash.bin", "export"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("it exists already"), std::string::npos) << again.err;
  EXPECT_EQ(Torvane({"--sim-flash", "flash.bin", "export", "--force"}).status, 0);
}

TEST_F(CommandLine, ABlankOrZeroFlashIsExportedWithAWarning) {
  struct Case {
    std::uint8_t fill;
    const char* warning;
  };
  for (const Case& c : {Case{0x00, "the flash reads all 0x00"}, Case{0x5A, nullptr},
                        Case{0xFF, "the flash reads blank (every byte 0xFF)"}}) {
    WriteBytes(Path("flash.bin"), std::vector<std::uint8_t>(torvane::rom::kRomSize, c.fill));
    const Outcome run = Torvane({"--sim-flash", "flash.bin", "export", "--output", "copy.bin", "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(Path("copy.bin")).size(), torvane::rom::kRomSize);
    if (c.warning != nullptr) {
      EXPECT_NE(run.err.find(std::string("torvane: warning: copy.bin: ") + c.warning), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out.find("warning"), std::string::npos);
  }
#ifndef _WIN32  // Windows takes the language from the user's interface language, not from LANG
  const Outcome chinese = Torvane({"--sim-flash", "flash.bin", "export", "--output", "copy.bin", "--force"}, {},
                                  {{"LANG", "zh_CN.UTF-8"}});
  EXPECT_NE(chinese.err.find("torvane: warning: copy.bin: 闪存读出为空白（每个字节都是 0xFF）"), std::string::npos)
      << chinese.err;
#endif
}

TEST_F(CommandLine, AFlashFileOfTheConfigurationIsSavedBack) {
  // Named relative to the folder the program runs in, as --sim-flash.
  const std::string config = Config("rehearsal.conf", "flash_file = kept.bin\n");
  ASSERT_EQ(Torvane({config, "burn", TORVANE_SAMPLE}).status, 0);
  const std::vector<std::uint8_t> sample = ReadBytes(TORVANE_SAMPLE);
  const std::vector<std::uint8_t> kept = ReadBytes(Path("kept.bin"));
  ASSERT_EQ(kept.size(), sample.size());
  EXPECT_TRUE(std::equal(sample.begin(), sample.end() - 8, kept.begin()));
  const Outcome version = Torvane({config, "version"});
  EXPECT_EQ(version.out, "TVSM1\nCAM-000042\n2024-06-01\n010203AB01\n") << version.err;
}

#ifndef _WIN32
// (Windows files have no POSIX owner and group: a replaced file there gets the folder's inherited access,
// as any new file does.)
// The owner and group of a file that is replaced stay. Run as root (as CI runs) the file is given to
// another user and group; otherwise only a group of one's own can be given, and the owner part is
// reported skipped.
TEST_F(CommandLine, AReplacedFileKeepsItsOwnerAndGroup) {
  const bool root = ::geteuid() == 0;
  uid_t owner = ::geteuid();
  gid_t group = ::getegid();
  if (root) {
    owner = 4242;
    group = 4343;
  } else {
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i)
      if (groups[i] != group) group = groups[i];
    if (group == ::getegid()) GTEST_SKIP() << "not root and in no second group: nothing to give the file";
  }
  ASSERT_EQ(Torvane({"image", "new", "sample.rom"}).status, 0);
  ASSERT_EQ(Torvane({"--sim-flash", "flash.bin", "burn", "sample.rom"}).status, 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"image new", {"image", "new", "target.rom", "--vid", "0xbeef"}},
      {"image set", {"image", "set", "target.rom", "--pid", "0x4321"}},
      {"export", {"--sim-flash", "flash.bin", "export", "--output", "target.rom", "--force"}},
  };
  for (const Case& c : cases) {
    fs::copy_file(Path("sample.rom"), Path("target.rom"), fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chown(Path("target.rom").c_str(), owner, group), 0) << c.what;
    ASSERT_EQ(::chmod(Path("target.rom").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(Path("target.rom").c_str(), &before), 0);
    const Outcome run = Torvane(c.args);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(Path("target.rom").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, owner) << c.what;
    EXPECT_EQ(after.st_gid, group) << c.what;
    EXPECT_EQ(after.st_mode & 0777, 0640u) << c.what;
    EXPECT_NE(after.st_ino, before.st_ino) << c.what << ": replaced by a new file";
  }
  if (!root) GTEST_SKIP() << "the group was kept; keeping another user as owner needs root (as CI runs)";
}
#endif

}  // namespace
