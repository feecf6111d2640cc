// The export: its file name from the firmware information, the file it writes, and what it never leaves
// behind when it fails.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "operations/FirmwareInfo.h"
#include "operations/Operations.h"
#include "rom/RomFile.h"
#include "rom/SampleImage.h"
#include "tests/operations/Bench.h"

namespace torvane::operations::testing {
namespace {

namespace fs = std::filesystem;
using Event = ControlEvent;
using Bytes = std::vector<std::uint8_t>;

// Copies at most N bytes of text into a zero-filled field: longer text is cut, shorter text leaves
// zeros after it, and zeros inside a string_view built with its length are copied as they are.
template <std::size_t N>
std::array<std::uint8_t, N> Field(std::string_view text) {
  std::array<std::uint8_t, N> field{};
  std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
  return field;
}

FirmwareInfo Info(std::string_view tag, std::string_view field1, std::string_view field2, std::string_view field3) {
  return {Field<kInfoTagSize>(tag), Field<kInfoFieldSize>(field1), Field<kInfoFieldSize>(field2),
          Field<kInfoFieldSize>(field3)};
}

// An empty expected means ComposeExportFileName must give no name at all.
struct NameCase {
  const char* name = nullptr;
  FirmwareInfo info;
  std::optional<std::string> expected;
};

TEST(ExportFileName, IsBuiltFromTheFieldsOrNotAtAll) {
  const FirmwareInfo example = Info("ABCDE", "98-76-5432", "12-34-5678", "12345678AB");
  // Copies of the example with one byte changed, for values the strings cannot carry: zero as the
  // last byte of InfoField1, zero as the first of InfoField2, 0xC4 inside InfoField2.
  FirmwareInfo zeroInField1 = example;
  zeroInField1.InfoField1[9] = 0;
  FirmwareInfo zeroInField2 = example;
  zeroInField2.InfoField2[0] = 0;
  FirmwareInfo highByte = example;
  highByte.InfoField2[3] = 0xC4;
  // The first case traced: tag bytes 0 to 3 ABCD, InfoField2 as 12345678, tag byte 4 E, then V and
  // InfoField3 in pieces of 6, 2 and 2 bytes joined by underscores, then InfoField1 as 98765432
  // and .src. A zero byte in InfoField1 or InfoField2 refuses the name, while one in the tag or
  // InfoField3 only ends its piece; a space, full stop, square bracket, at sign or byte above 0x7F
  // refuses it.
  const NameCase cases[] = {
      {"the layout", example, "ABCD-12345678-E-V123456_78_AB-98765432.src"},
      {"zero byte in InfoField1", zeroInField1, std::nullopt},
      {"zero byte in InfoField2", zeroInField2, std::nullopt},
      {"zero byte in the tag shortens its pieces", Info(std::string_view("AB\0DE", 5), "98-76-5432", "12-34-5678", "12345678AB"),
       "AB-12345678-E-V123456_78_AB-98765432.src"},
      {"zero tag byte 4 leaves its piece empty", Info("ABCD", "98-76-5432", "12-34-5678", "12345678AB"),
       "ABCD-12345678--V123456_78_AB-98765432.src"},
      {"zero byte in InfoField3 shortens its piece", Info("ABCDE", "98-76-5432", "12-34-5678", std::string_view("123\0005678AB", 10)),
       "ABCD-12345678-E-V123_78_AB-98765432.src"},
      {"dashes in the tag and InfoField3 stay", Info("A-CD-", "98-76-5432", "12-34-5678", "1-3456-8AB"),
       "A-CD-12345678---V1-3456_-8_AB-98765432.src"},
      {"space", Info("ABCDE", "98 76-5432", "12-34-5678", "12345678AB"), std::nullopt},
      {"full stop", Info("AB.DE", "98-76-5432", "12-34-5678", "12345678AB"), std::nullopt},
      {"square bracket", Info("ABCDE", "98-76-5432", "12-34-5678", "123456[8AB"), std::nullopt},
      {"at sign", Info("ABCDE", "98-76-5432", "12-3@-5678", "12345678AB"), std::nullopt},
      {"byte above 0x7F", highByte, std::nullopt},
  };
  for (const NameCase& c : cases) EXPECT_EQ(ComposeExportFileName(c.info), c.expected) << c.name;
}

// Each test gets a fresh directory under the system's temporary directory, named with a random
// number so that runs side by side do not share files.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device device;
    directory_ = fs::temp_directory_path() / ("torvane-export-" + std::to_string(device()));
    fs::create_directories(directory_);
  }
  void TearDown() override {
    std::error_code error;
    // Owner rights come back before the removal so changed permissions cannot block it; the
    // error_code overloads keep tear-down from throwing.
    fs::permissions(directory_, fs::perms::owner_all, error);
    fs::remove_all(directory_, error);
  }

  // A camera whose flash holds a sample image with these fields, for a controller of this chip id, and
  // something other than 0xFF in its last group.
  static simcam::SimConfig Config(std::uint8_t chipId) {
    simcam::SimConfig config;
    config.controller.chipId = chipId;
    return config;
  }
  // The 0x42 bytes let a test show the export never reads the last group. ASSERT_EQ here returns
  // from this helper only, so the calling test goes on with the failure recorded.
  static void LoadSample(Bench& bench, const rom::SampleImageParams& params) {
    const auto sample = rom::BuildSampleImage(params);
    ASSERT_EQ(sample.problem, "");
    std::copy(sample.bytes.begin(), sample.bytes.end(), bench.Flash().begin());
    std::fill(bench.Flash().end() - 8, bench.Flash().end(), std::uint8_t{0x42});
  }
  // The same fields as the first name case, so the expected name is
  // ABCD-12345678-E-V123456_78_AB-98765432.src.
  static rom::SampleImageParams ExampleFields(std::uint8_t chipId) {
    rom::SampleImageParams params;
    params.chipId = chipId;
    params.InfoTag = "ABCDE";
    params.InfoField1 = "98-76-5432";
    params.InfoField2 = "12-34-5678";
    params.InfoField3 = "12345678AB";
    return params;
  }

  // A file that cannot be opened reads as an empty vector.
  static Bytes ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Names only, sorted so the comparison ignores directory order; a leftover temporary file shows
  // up as an extra entry.
  std::vector<fs::path> Entries() const {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(directory_)) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  fs::path directory_;
};

// The step bar of a whole read of the flash: two passes of 8 KiB pieces fill it once.
std::vector<int> WholeReadPositions() {
  // Each pass covers 131064 bytes in 16 pieces, and a position is the bytes done over both passes
  // divided by 20: the first piece gives 8192 / 20 = 409, the end of pass one 131064 / 20 = 6553,
  // and the end of pass two 262128 / 20 = 13106, the top of the bar's range.
  std::vector<int> positions;
  for (int pass = 0; pass < 2; ++pass)
    for (int a = 0; a < 131064; a += 0x2000) positions.push_back((pass * 131064 + std::min(a + 0x2000, 131064)) / 20);
  return positions;
}

TEST_F(Export, WritesTheFlashUnderTheNameOfItsFirmware) {
  Bench bench(Config(0x32));
  LoadSample(bench, ExampleFields(0x32));
  bench.FindCamera();

  const ExportReport report = ExportRom(bench.context, bench.controls, directory_);

  const std::string name = "ABCD-12345678-E-V123456_78_AB-98765432.src";
  EXPECT_EQ(report.result, 1);
  EXPECT_EQ(report.file, directory_ / name);
  // A single entry: the named file and no temporary file beside it.
  EXPECT_EQ(Entries(), std::vector<fs::path>{name});
  Bytes expected = bench.Flash();
  std::fill(expected.end() - 8, expected.end(), std::uint8_t{0xFF});  // the last group is not read
  EXPECT_EQ(ReadFile(directory_ / name), expected);
  EXPECT_EQ(bench.context.link.ChipId, 0x32);
  EXPECT_EQ(bench.context.link.HighBankFlag, 0u);
  EXPECT_FALSE(bench.context.backend.SlotOpen(0));

  // The name is shown in the edit box before the step bar gets its range.
  EXPECT_EQ(bench.controls.EventsWithoutPositionsOf(kBarStep),
            (std::vector<Event>{Event::SetText(kStatusLine, "Exporting..."), Event::SetText(kExportNameEdit, name),
                                Event::Range(kBarStep, 0, 13106)}));
  EXPECT_EQ(bench.controls.PositionsOf(kBarStep), WholeReadPositions());
}

TEST_F(Export, ReadsTheFieldsWhereTheChipIdPlacesThem) {
  // 0x16 keeps its name fields at 0x3E00 for the export (and elsewhere for the version box).
  Bench bench(Config(0x16));
  // The chip id goes to both the controller and the sample, so the fields lie where the export
  // looks for this id.
  LoadSample(bench, ExampleFields(0x16));
  bench.FindCamera();
  EXPECT_EQ(ExportRom(bench.context, bench.controls, directory_).file.filename(),
            "ABCD-12345678-E-V123456_78_AB-98765432.src");
}

TEST_F(Export, FallsBackToTheDefaultName) {
  struct Case {
    const char* name;
    std::uint8_t chipId;
    std::string InfoField1;
  };
  // 98-76 leaves zeros in the rest of InfoField1 and 98.76-5432 carries a full stop, both refusing
  // the composed name; 0x70 and 0x42 have no row for the fields.
  const Case cases[] = {
      {"chip id without a row", 0x70, "98-76-5432"},
      {"another chip id without a row", 0x42, "98-76-5432"},
      {"zero byte in InfoField1", 0x32, "98-76"},
      {"forbidden character", 0x32, "98.76-5432"},
  };
  // Every case writes into the same directory under the default name, replacing the file of the
  // case before, so one entry remains; the result stays 1, as only the name falls back.
  for (const Case& c : cases) {
    Bench bench(Config(c.chipId));
    auto params = ExampleFields(c.chipId);
    params.InfoField1 = c.InfoField1;
    LoadSample(bench, params);
    bench.FindCamera();
    const ExportReport report = ExportRom(bench.context, bench.controls, directory_);
    EXPECT_EQ(report.result, 1) << c.name;
    EXPECT_EQ(report.file, directory_ / "ZidizAllRomFile.src") << c.name;
    EXPECT_EQ(bench.controls.TextOf(kExportNameEdit), "ZidizAllRomFile.src") << c.name;
    EXPECT_EQ(Entries(), std::vector<fs::path>{"ZidizAllRomFile.src"}) << c.name;
  }
}

TEST_F(Export, OverwritesAnEarlierFile) {
  Bench bench(Config(0x70));
  LoadSample(bench, ExampleFields(0x70));
  std::ofstream(directory_ / "ZidizAllRomFile.src") << "an earlier export";
  bench.FindCamera();
  ASSERT_EQ(ExportRom(bench.context, bench.controls, directory_).result, 1);
  // The whole flash, not the earlier text.
  EXPECT_EQ(ReadFile(directory_ / "ZidizAllRomFile.src").size(), kFlashSize);
  EXPECT_EQ(Entries(), std::vector<fs::path>{"ZidizAllRomFile.src"});
}

TEST_F(Export, FailedReadLeavesNoFileUnderTheName) {
  Bench bench(Config(0x70));
  LoadSample(bench, ExampleFields(0x70));
  std::ofstream(directory_ / "ZidizAllRomFile.src") << "an earlier export";
  bench.FindCamera();
  // The read of the piece at 0x10000 is refused: eight pieces of 8 KiB before it, each one read request
  // and 1024 fetches.
  bench.controls.onEvent = [&](const Event& event) {
    // Armed when the step bar gets its range, before the read's first request: 8 × (1 + 1024) + 1
    // = 8201 requests on is the read request of the ninth piece, at 8 × 0x2000 = 0x10000.
    if (event == Event::Range(kBarStep, 0, 13106))
      bench.sim.Faults().failRequest = bench.sim.RequestCount() + std::uint64_t{8} * (1 + 1024) + 1;
  };
  const ExportReport report = ExportRom(bench.context, bench.controls, directory_);
  EXPECT_EQ(report.result, 0);
  EXPECT_EQ(report.failedReadAddress, 0x10000u);
  EXPECT_EQ(bench.controls.Messages(), std::vector<std::string>{"Read Flash Failed at 0x10000!"});
  EXPECT_EQ(bench.context.link.HighBankFlag, 0u);
  // The earlier file is still the only entry, with its contents as they were.
  EXPECT_EQ(Entries(), std::vector<fs::path>{"ZidizAllRomFile.src"});
  const Bytes earlier = ReadFile(directory_ / "ZidizAllRomFile.src");
  EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "an earlier export");
}

TEST_F(Export, FailsWhereNoFileCanBeMade) {
  Bench bench(Config(0x70));
  bench.FindCamera();
  // A directory that is not there: nothing is read from the flash for a file that cannot be made.
  const ExportReport missing = ExportRom(bench.context, bench.controls, directory_ / "missing");
  EXPECT_EQ(missing.result, 0);
  EXPECT_TRUE(bench.DialogWindowSets().empty());
  const std::string where = (directory_ / "missing" / "ZidizAllRomFile.src").string();
  EXPECT_EQ(bench.controls.Messages(), std::vector<std::string>{"Can't create the file \"" + where + "\"!"});
  // Drops the recorded events so the next check sees only its own box.
  bench.controls.Clear();

  // A directory in the way of the name: nothing is read either, it stays, and no temporary file is left
  // beside it.
  fs::create_directory(directory_ / "ZidizAllRomFile.src");
  EXPECT_EQ(ExportRom(bench.context, bench.controls, directory_).result, 0);
  EXPECT_TRUE(bench.DialogWindowSets().empty());
  const std::string blocked = (directory_ / "ZidizAllRomFile.src").string();
  EXPECT_EQ(bench.controls.Messages(), std::vector<std::string>{"Can't create the file \"" + blocked + "\"!"});
  EXPECT_TRUE(fs::is_directory(directory_ / "ZidizAllRomFile.src"));
  EXPECT_EQ(Entries(), std::vector<fs::path>{"ZidizAllRomFile.src"});
  EXPECT_EQ(bench.context.link.HighBankFlag, 0u);
}

// A writer that fails one step of making the file: creating it, as a read-only directory refuses every
// user but root (and here root too); writing it, as a full disk does; or renaming it over the name.
class FailingWriter final : public rom::AtomicFileWriter {
 public:
  // The one step this writer makes fail; the other steps go to the base writer.
  enum class Step { Create, Write, Rename };
  explicit FailingWriter(Step step) : step_(step) {}

 protected:
  // Refuses the create with errno set to EACCES and a null stream, before any byte is written.
  std::FILE* CreateTemporary(const fs::path& path) override {
    if (step_ != Step::Create) return AtomicFileWriter::CreateTemporary(path);
    errno = EACCES;
    return nullptr;
  }
  // Writes half the bytes and then reports failure, leaving a partial temporary file behind for
  // the caller to handle.
  bool WriteContents(std::FILE* file, std::span<const std::uint8_t> bytes) override {
    if (step_ != Step::Write) return AtomicFileWriter::WriteContents(file, bytes);
    AtomicFileWriter::WriteContents(file, bytes.first(bytes.size() / 2));
    return false;
  }
  // On the Rename step the base is never called, so the finished temporary file stays under its
  // own name.
  bool RenameOver(const fs::path& from, const fs::path& to) override {
    return step_ != Step::Rename && AtomicFileWriter::RenameOver(from, to);
  }

 private:
  Step step_;
};

TEST_F(Export, FailsOnAReadOnlyDirectoryOrAFileThatCannotBeWritten) {
  struct Case {
    const char* what;
    FailingWriter::Step step;
    const char* message;
    bool flashRead;
  };
  // A refused create comes before any flash read, so its step bar never moves; a failed write or
  // rename comes after the whole read, so the bar moves as in a full export.
  const Case cases[] = {
      {"read-only directory", FailingWriter::Step::Create, "Can't create the file", false},
      {"disk full", FailingWriter::Step::Write, "Can't write the file", true},
      {"rename refused", FailingWriter::Step::Rename, "Can't write the file", true},
  };
  for (const Case& c : cases) {
    Bench bench(Config(0x70));
    LoadSample(bench, ExampleFields(0x70));
    // An earlier export under the same name, which each failure must leave as it was.
    std::ofstream(directory_ / "ZidizAllRomFile.src") << "an earlier export";
    bench.FindCamera();
    FailingWriter writer(c.step);

    // The writer is passed in, so the export makes its file through FailingWriter's overrides.
    const ExportReport report = ExportRom(bench.context, bench.controls, directory_, writer);

    EXPECT_EQ(report.result, 0) << c.what;
    const std::string where = (directory_ / "ZidizAllRomFile.src").string();
    EXPECT_EQ(bench.controls.Messages(), std::vector<std::string>{std::string(c.message) + " \"" + where + "\"!"})
        << c.what;
    // A file that cannot be made costs no reading of the flash.
    EXPECT_EQ(bench.controls.PositionsOf(kBarStep), c.flashRead ? WholeReadPositions() : std::vector<int>{})
        << c.what;
    EXPECT_EQ(Entries(), std::vector<fs::path>{"ZidizAllRomFile.src"}) << c.what << ": no temporary file is left";
    const Bytes earlier = ReadFile(directory_ / "ZidizAllRomFile.src");
    EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "an earlier export") << c.what;
    // Even when the file fails, the bank flag is back at 0 and slot 0 is closed.
    EXPECT_EQ(bench.context.link.HighBankFlag, 0u) << c.what;
    EXPECT_FALSE(bench.context.backend.SlotOpen(0)) << c.what;
  }
}

}  // namespace
}  // namespace torvane::operations::testing
