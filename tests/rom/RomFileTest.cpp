// Loading, the open check, and saving that never loses a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RomTestSupport.h"
#include "rom/Crc16.h"
#include "rom/RomFile.h"

namespace torvane::rom::test {
namespace {

namespace fs = std::filesystem;

using RomLoad = ScratchDir;
using RomSave = ScratchDir;

// Captures everything a load or save could change: bytes, source path and the parsed identity
// offset. This lets a test prove a refusal changed nothing.
struct Snapshot {
  std::vector<std::uint8_t> bytes;
  fs::path source;
  std::optional<std::uint32_t> identityOffset;

  explicit Snapshot(const RomImage& image)
      : bytes(image.Bytes().begin(), image.Bytes().end()), source(image.SourcePath()) {
    // Left empty when the layout is refused, so such images still compare equal.
    if (image.Layout()) identityOffset = image.Layout()->IdentityOffset;
  }
  // Compares all three members.
  bool operator==(const Snapshot&) const = default;
};

TEST_F(RomLoad, WholeImageReplacesTheOldOne) {
  HandImage hand = StandardImage();
  WriteFile(Path("a.src"), hand.bytes);
  RomImage image = Loaded(HandImage{});  // something else in memory first
  RecordingSink sink;

  EXPECT_EQ(LoadImageFile(image, Path("a.src"), sink), LoadStatus::Loaded);
  // A successful load reports nothing to the sink.
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_TRUE(std::equal(hand.bytes.begin(), hand.bytes.end(), image.Bytes().begin()));
  // The source path recorded here is what a later save checks its target against.
  EXPECT_EQ(image.SourcePath(), Path("a.src"));
  ASSERT_TRUE(image.Layout());
  // The layout is parsed again from the new bytes, not kept from the earlier image.
  EXPECT_EQ(image.Layout()->IdentityOffset, kIdentity);
  EXPECT_EQ(ReadIdentity(image).identity->deviceName, u"Camera");
}

TEST_F(RomLoad, RefusedFilesLeaveTheImageInMemoryUnchanged) {
  WriteFile(Path("good.src"), StandardImage().bytes);
  // One byte short and one byte over are both refused: only exactly kRomSize bytes loads.
  WriteFile(Path("short.src"), std::vector<std::uint8_t>(kRomSize - 1, 0x56));
  WriteFile(Path("long.src"), std::vector<std::uint8_t>(kRomSize + 1, 0x56));
  WriteFile(Path("empty.src"), {});
  fs::create_directory(Path("a-directory"));
  struct Case {
    const char* name;
    LoadStatus status;
    const char* message;
  };
  const Case cases[] = {
      {"short.src", LoadStatus::NotRomFile, "It is not a Rom file!"},
      {"long.src", LoadStatus::NotRomFile, "It is not a Rom file!"},
      {"empty.src", LoadStatus::NotRomFile, "It is not a Rom file!"},
      {"missing.src", LoadStatus::CannotOpen, "Can't Open File!"},
      {"a-directory", LoadStatus::CannotOpen, "Can't Open File!"},
  };
  for (const Case& c : cases) {
    RomImage image;
    RecordingSink sink;
    // Each case starts from a good load, so the snapshot has real bytes, a source path and a
    // layout to lose.
    ASSERT_EQ(LoadImageFile(image, Path("good.src"), sink), LoadStatus::Loaded);
    const Snapshot before(image);

    EXPECT_EQ(LoadImageFile(image, Path(c.name), sink), c.status) << c.name;
    // Exactly one message, so the successful load before it added none.
    EXPECT_EQ(sink.messages, std::vector<std::string>{c.message}) << c.name;
    // A refused load replaces nothing, not even the source path.
    EXPECT_TRUE(Snapshot(image) == before) << c.name;
  }
}

TEST_F(RomLoad, AnyHeaderLoadsAndTheRenameCheckOnlyOpens) {
  // A wrong file of the right size loads; its header is judged when the identity is read.
  WriteFile(Path("odd.bin"), std::vector<std::uint8_t>(kRomSize, 0x00));
  RomImage image;
  RecordingSink sink;
  EXPECT_EQ(LoadImageFile(image, Path("odd.bin"), sink), LoadStatus::Loaded);
  // An all-zero file fails the signature check and loads anyway.
  EXPECT_FALSE(image.HasSignature());
  EXPECT_FALSE(image.Layout());  // identity at 0: its name area would overwrite the header
  EXPECT_TRUE(sink.messages.empty());

  // CheckFileOpens only tries to open the file: it does not check size or contents.
  EXPECT_TRUE(CheckFileOpens(Path("odd.bin"), sink));
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_FALSE(CheckFileOpens(Path("nothing.bin"), sink));
  EXPECT_EQ(sink.messages, std::vector<std::string>{"Can't Open File!"});
}

// ---- Saving ----

// Fails one step of a save the way a full disk or a crash would.
class FailingWriter : public AtomicFileWriter {
 public:
  // The step at which the save is made to fail; None lets every step succeed.
  enum class Step { None, Write, Rename };
  explicit FailingWriter(Step step) : step_(step) {}
  // Set when the save reaches the rename, showing whether a failed write stopped before replacing
  // the target.
  bool renameReached = false;

 protected:
  bool WriteContents(std::FILE* file, std::span<const std::uint8_t> bytes) override {
    if (step_ != Step::Write) return AtomicFileWriter::WriteContents(file, bytes);
    // Leaves a half-written temporary file behind, then reports failure.
    AtomicFileWriter::WriteContents(file, bytes.first(bytes.size() / 2));  // half, then the disk is full
    return false;
  }
  bool RenameOver(const fs::path& from, const fs::path& to) override {
    renameReached = true;
    if (step_ != Step::Rename) return AtomicFileWriter::RenameOver(from, to);
    // Interrupted before the rename: the temporary file is complete, the target untouched.
    EXPECT_EQ(ReadFile(from).size(), kRomSize);
    // The rename is skipped, so the target keeps its old bytes.
    return false;
  }

 private:
  Step step_;
};

// "0abc" is stored as the bytes 0x0A 0xBC at kIdentity + 6.
const IdentityTexts kNewFields{u"0abc", u"1234", u"Bench Camera"};

TEST_F(RomSave, WritesTheWholePatchedImageOverItsOwnFile) {
  WriteFile(Path("cam.src"), StandardImage().bytes);
  fs::permissions(Path("cam.src"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::perms permissions = fs::status(Path("cam.src")).permissions();  // 0640 (Windows: only read/write)
  RomImage image;
  RecordingSink sink;
  ASSERT_EQ(LoadImageFile(image, Path("cam.src"), sink), LoadStatus::Loaded);

  // Saving patches the image in memory and then writes all of it.
  EXPECT_EQ(SaveImageToFile(image, Path("cam.src"), kNewFields, sink), SaveStatus::Saved);
  EXPECT_TRUE(sink.messages.empty());
  const std::vector<std::uint8_t> saved = ReadFile(Path("cam.src"));
  ASSERT_EQ(saved.size(), kRomSize);
  // The file and the in-memory image match byte for byte, so the patch went to both.
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), image.Bytes().begin()));
  EXPECT_EQ(saved[kIdentity + 6], 0x0A);
  EXPECT_EQ(saved[kIdentity + 7], 0xBC);
  // The replacement file carries the old file's permissions.
  EXPECT_EQ(fs::status(Path("cam.src")).permissions(), permissions);
  EXPECT_EQ(Entries(), std::vector<fs::path>{"cam.src"}) << "no temporary file left";

  // A reload shows what was saved.
  RomImage again;
  ASSERT_EQ(LoadImageFile(again, Path("cam.src"), sink), LoadStatus::Loaded);
  const auto identity = ReadIdentity(again).identity;
  EXPECT_EQ(ShownTexts(*identity).deviceName, u"Bench Camera");
  // The reloaded checksum matches its range, so the saved file passes its own check.
  EXPECT_EQ(identity->storedCrc, identity->computedCrc);
}

TEST_F(RomSave, TwiceInARowWritesTheSameFileAndAChecksumInsideItsRangeIsNotSaved) {
  // Outside its range the checksum is written once and for all: saving again changes nothing.
  WriteFile(Path("outside.src"), StandardImage().bytes);
  RomImage image;
  RecordingSink sink;
  ASSERT_EQ(LoadImageFile(image, Path("outside.src"), sink), LoadStatus::Loaded);
  ASSERT_EQ(SaveImageToFile(image, Path("outside.src"), kNewFields, sink), SaveStatus::Saved);
  const std::vector<std::uint8_t> first = ReadFile(Path("outside.src"));
  ASSERT_EQ(SaveImageToFile(image, Path("outside.src"), kNewFields, sink), SaveStatus::Saved);
  // Because the checksum is outside its range, the same fields give the same checksum and the same
  // file.
  EXPECT_EQ(ReadFile(Path("outside.src")), first);
  EXPECT_EQ((first[kCrcAt] << 8) | first[kCrcAt + 1],
            Crc16(std::span<const std::uint8_t>(first).subspan(kIdentity, kLength)));

  // Inside it (0x1114 within 0x1000..0x11FF) every checksum written would change what it covers, so
  // none could match: the identity is refused and the file keeps its bytes.
  HandImage inside = StandardImage();
  // Offset 391 sets the checksum block, and the checksum lies 0x14 bytes into it.
  inside.Field(391, 0x1100);
  WriteFile(Path("inside.src"), inside.bytes);
  ASSERT_EQ(LoadImageFile(image, Path("inside.src"), sink), LoadStatus::Loaded);
  EXPECT_FALSE(image.Layout());
  EXPECT_EQ(SaveImageToFile(image, Path("inside.src"), kNewFields, sink), SaveStatus::IdentityRefused);
  EXPECT_EQ(ReadFile(Path("inside.src")), inside.bytes);
  // One message: the refusal. The load before it reported nothing.
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_NE(sink.messages[0].find("lies inside the range it covers"), std::string::npos) << sink.messages[0];
}

TEST_F(RomSave, AFailedSaveLeavesTheOldFileIntact) {
  for (const FailingWriter::Step step : {FailingWriter::Step::Write, FailingWriter::Step::Rename}) {
    const std::vector<std::uint8_t> old = StandardImage().bytes;
    WriteFile(Path("cam.src"), old);
    RomImage image;
    RecordingSink sink;
    ASSERT_EQ(LoadImageFile(image, Path("cam.src"), sink), LoadStatus::Loaded);

    // Injected in place of the default writer, so only the chosen step fails.
    FailingWriter writer(step);
    EXPECT_EQ(SaveImageToFile(image, Path("cam.src"), kNewFields, sink, writer), SaveStatus::WriteFailed);
    // A failed write never reaches the rename.
    EXPECT_EQ(writer.renameReached, step == FailingWriter::Step::Rename);
    EXPECT_EQ(ReadFile(Path("cam.src")), old);
    // Neither the half-written file nor the complete temporary file is left in the folder.
    EXPECT_EQ(Entries(), std::vector<fs::path>{"cam.src"}) << "the temporary file is removed";
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("was left as it was"), std::string::npos);
    // The image in memory carries the new fields (as GO would burn them); a later save can still succeed.
    EXPECT_EQ(ReadIdentity(image).identity->deviceName, u"Bench Camera");
    // A retry with the default writer succeeds on the same image.
    EXPECT_EQ(SaveImageToFile(image, Path("cam.src"), kNewFields, sink), SaveStatus::Saved);
  }
}

TEST_F(RomSave, AMissingFolderShowsTheCannotOpenText) {
  fs::create_directory(Path("stick"));
  WriteFile(Path("stick") / "cam.src", StandardImage().bytes);
  RomImage image;
  RecordingSink sink;
  ASSERT_EQ(LoadImageFile(image, Path("stick") / "cam.src", sink), LoadStatus::Loaded);
  fs::remove_all(Path("stick"));  // the stick was pulled

  // The temporary file cannot be created in a missing folder. That is reported as CannotCreate,
  // with a different text from the load's.
  EXPECT_EQ(SaveImageToFile(image, Path("stick") / "cam.src", kNewFields, sink), SaveStatus::CannotCreate);
  EXPECT_EQ(sink.messages, std::vector<std::string>{"无法打开文件"});
}

TEST_F(RomSave, OnlyOverTheFileTheImageCameFrom) {
  const std::vector<std::uint8_t> browsed = StandardImage().bytes;
  HandImage other = StandardImage();
  other.Put(kIdentity + 6, {0xEE, 0xEE});
  WriteFile(Path("browsed.src"), browsed);
  WriteFile(Path("other.src"), other.bytes);
  WriteFile(Path("short.src"), std::vector<std::uint8_t>(kRomSize - 1, 0));

  {  // A refused Browse: m_strRomPath names the short file, the image is still the browsed one.
    RomImage image;
    RecordingSink sink;
    ASSERT_EQ(LoadImageFile(image, Path("browsed.src"), sink), LoadStatus::Loaded);
    ASSERT_EQ(LoadImageFile(image, Path("short.src"), sink), LoadStatus::NotRomFile);
    const Snapshot before(image);
    // The path is not the one the image came from, so the save is refused before anything is
    // patched or written.
    EXPECT_EQ(SaveImageToFile(image, Path("short.src"), kNewFields, sink), SaveStatus::NotLoadedFromPath);
    EXPECT_EQ(ReadFile(Path("short.src")).size(), kRomSize - 1);
    EXPECT_TRUE(Snapshot(image) == before) << "nothing patched either";
    // The first message is the load refusal and the second the save refusal, which names the path.
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_NE(sink.messages[1].find("was not loaded from"), std::string::npos);
    EXPECT_NE(sink.messages[1].find("short.src"), std::string::npos);
  }
  {  // A drop after a Browse: m_strRomPath still names the browsed file, the image is the dropped one.
    RomImage image;
    RecordingSink sink;
    ASSERT_EQ(LoadImageFile(image, Path("browsed.src"), sink), LoadStatus::Loaded);
    ASSERT_EQ(LoadImageFile(image, Path("other.src"), sink), LoadStatus::Loaded);
    // The image now comes from other.src, so saving to the browsed path is refused even though
    // that file exists and has the right size.
    EXPECT_EQ(SaveImageToFile(image, Path("browsed.src"), kNewFields, sink), SaveStatus::NotLoadedFromPath);
    EXPECT_EQ(ReadFile(Path("browsed.src")), browsed);
    // Both loads succeeded silently, so only the save refusal is shown.
    EXPECT_EQ(sink.messages.size(), 1u);
  }
  {  // Another spelling of the same file is the same file.
    RomImage image;
    RecordingSink sink;
    ASSERT_EQ(LoadImageFile(image, Path("browsed.src"), sink), LoadStatus::Loaded);
    // A path with an extra "." still names the loaded file, so the save goes ahead.
    EXPECT_EQ(SaveImageToFile(image, dir_ / "." / "browsed.src", kNewFields, sink), SaveStatus::Saved);
  }
  {  // No path chosen yet: nothing happens and nothing is shown; nor for an empty image.
    RomImage image;
    RecordingSink sink;
    // An empty path returns NoPath without a message.
    EXPECT_EQ(SaveImageToFile(image, {}, kNewFields, sink), SaveStatus::NoPath);
    EXPECT_TRUE(sink.messages.empty());
    // A never-loaded image has no source path, so any existing file is refused.
    EXPECT_EQ(SaveImageToFile(image, Path("other.src"), kNewFields, sink), SaveStatus::NotLoadedFromPath);
    EXPECT_EQ(ReadFile(Path("other.src")), other.bytes);
  }
}

TEST_F(RomSave, RefusedIdentityOrNameSavesNothing) {
  HandImage bad = StandardImage();
  bad.Field(367, kIdentity, 0x01);
  WriteFile(Path("bad.src"), bad.bytes);
  WriteFile(Path("good.src"), StandardImage().bytes);
  RomImage image;
  RecordingSink sink;

  ASSERT_EQ(LoadImageFile(image, Path("bad.src"), sink), LoadStatus::Loaded);
  // The refused layout is reported from the save, and nothing is written.
  EXPECT_EQ(SaveImageToFile(image, Path("bad.src"), kNewFields, sink), SaveStatus::IdentityRefused);
  EXPECT_EQ(ReadFile(Path("bad.src")), bad.bytes);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_NE(sink.messages[0].find("non-zero fourth byte"), std::string::npos);

  ASSERT_EQ(LoadImageFile(image, Path("good.src"), sink), LoadStatus::Loaded);
  const IdentityTexts tooLong{u"1", u"2", std::u16string(32, u'n')};
  // A name of 32 units is refused after a good load, and the file keeps its bytes.
  EXPECT_EQ(SaveImageToFile(image, Path("good.src"), tooLong, sink), SaveStatus::IdentityRefused);
  EXPECT_EQ(ReadFile(Path("good.src")), StandardImage().bytes);
}

TEST_F(RomSave, ThroughASymbolicLinkTheLinkStays) {
  WriteFile(Path("real.src"), StandardImage().bytes);
  std::error_code error;
  fs::create_symlink(Path("real.src"), Path("link.src"), error);
  // Skipped where symbolic links cannot be created.
  if (error) GTEST_SKIP() << "no symbolic links here";
  RomImage image;
  RecordingSink sink;
  ASSERT_EQ(LoadImageFile(image, Path("link.src"), sink), LoadStatus::Loaded);
  ASSERT_EQ(SaveImageToFile(image, Path("link.src"), kNewFields, sink), SaveStatus::Saved);
  // The save replaces what the link points to; the link itself stays a link.
  EXPECT_TRUE(fs::is_symlink(Path("link.src")));
  // The new vendor id's first byte is found in the link's target.
  EXPECT_EQ(ReadFile(Path("real.src"))[kIdentity + 6], 0x0A);
}

}  // namespace
}  // namespace torvane::rom::test
