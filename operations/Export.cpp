#include <algorithm>
#include <cstdio>
#include <vector>

#include "operations/FirmwareInfo.h"
#include "operations/FlashWalk.h"
#include "operations/Operations.h"
#include "rom/RomFile.h"

namespace torvane::operations {
namespace {

namespace fs = std::filesystem;

// The export reads every group up to 0x1FFF0; the last group is never read and stays 0xFF in the file.
constexpr std::uint32_t kExportEnd = 131064;

// Closes the back end on every way out once it has been opened (also after an open that failed half-way
// and left the slot open).
class BackendCloser {
 public:
  explicit BackendCloser(camera::Backend& backend) : backend_(backend) {}
  ~BackendCloser() { backend_.CloseDevice(); }
  BackendCloser(const BackendCloser&) = delete;
  BackendCloser& operator=(const BackendCloser&) = delete;

 private:
  camera::Backend& backend_;
};

// Says why an export failed: the status line alone says only that it did.
std::string FileProblem(const char* what, const fs::path& file) {
  return std::string(what) + " \"" + rom::PathText(file) + "\"!";
}

template <std::size_t N>
bool ReadField(camera::Backend& backend, std::uint16_t address, std::array<std::uint8_t, N>& field) {
  field.fill(0);
  return backend.ReadMemory(camera::TransferMode::ReadWindow, address, field);
}

}  // namespace

std::optional<std::string> BuildExportFileName(CameraContext& context) {
  camera::Backend& backend = context.backend;
  const int opened = backend.OpenDevice();
  BackendCloser closer(backend);
  if (opened <= 0) return std::nullopt;

  std::uint8_t chipId = 0;
  if (!context.link.GetChipIDValue(chipId)) return std::nullopt;
  context.link.ChipId = chipId;

  const auto addresses = FindExportInfoAddresses(chipId);
  if (!addresses) return std::nullopt;

  // A field whose read failed holds nothing that was read: no name is built from it.
  FirmwareInfo info;
  if (!ReadField(backend, addresses->InfoField1, info.InfoField1) ||
      !ReadField(backend, addresses->InfoField2, info.InfoField2) ||
      !ReadField(backend, addresses->InfoField3, info.InfoField3) ||
      !ReadField(backend, addresses->InfoTag, info.InfoTag))
    return std::nullopt;
  return ComposeExportFileName(info);
}

namespace {

// The export reads in pieces of 8 KiB (one read request, then one fetch per group), each inside one bank.
constexpr std::uint32_t kExportPiece = 0x2000;
// A group whose two reads differ is read again until two of its reads agree, this many times at most.
constexpr int kExtraReads = 6;


// Reads the flash (up to 0x1FFF0) into `contents` twice and settles every group the two reads disagree
// on. A failure says why, with the address.
std::optional<OperationFailure> ReadConsistently(CameraContext& context, ProgressObserver& observer,
                                                 std::vector<std::uint8_t>& contents, std::uint64_t since) {
  camera::Backend& backend = context.backend;
  std::vector<std::uint8_t> second(kFlashSize, 0xFF);
  // Progress counts the bytes of both passes.
  Report(observer, Step::Reading, 0, 2 * kExportEnd);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::uint8_t>& into = pass == 0 ? contents : second;
    for (std::uint32_t a = 0; a < kExportEnd; a += kExportPiece) {
      const std::uint32_t length = std::min(kExportPiece, kExportEnd - a);
      if (!StreamRead(backend, a, std::span<std::uint8_t>(into.data() + a, length)))
        return RequestFailure(context, since, Stage::Reading, a);
      Report(observer, Step::Reading, static_cast<std::uint32_t>(pass) * kExportEnd + a + length, 2 * kExportEnd);
    }
  }
  for (std::uint32_t a = 0; a < kExportEnd; a += kGroupSize) {
    if (std::equal(contents.begin() + a, contents.begin() + a + kGroupSize, second.begin() + a)) continue;
    // Two reads disagree: read again until one read matches an earlier one.
    std::vector<Group> reads(2);
    std::copy_n(contents.begin() + a, kGroupSize, reads[0].begin());
    std::copy_n(second.begin() + a, kGroupSize, reads[1].begin());
    bool settled = false;
    for (int extra = 0; extra < kExtraReads && !settled; ++extra) {
      Group again{};
      if (!StreamRead(backend, a, again)) return RequestFailure(context, since, Stage::Reading, a);
      settled = std::find(reads.begin(), reads.end(), again) != reads.end();
      if (settled) std::copy(again.begin(), again.end(), contents.begin() + a);
      reads.push_back(again);
    }
    if (!settled) {
      OperationFailure f;
      f.stage = Stage::Reading;
      f.cause = Cause::ReadsDisagree;
      f.address = a;
      return f;
    }
  }
  return std::nullopt;
}

// Copies the flash into `file`, showing `name` in the export-name edit.
ExportReport ExportInto(CameraContext& context, ProgressObserver& observer, const std::string& name,
                        const fs::path& target, rom::AtomicFileWriter& writer, std::uint64_t requestsBefore,
                        const ExportChoices& choices) {
  ExportReport report;
  camera::CameraLink& link = context.link;
  HighBankReset bankReset(link);
  report.file = target;
  const std::uint64_t since = context.requests.Failures();
  const auto finish = [&] {
    report.requests = context.requests.Requests() - requestsBefore;
    return report;
  };
  const auto fail = [&](const std::string& text, OperationFailure failure) {
    observer.Failure(text, failure);
    report.message = text;
    report.failure = std::move(failure);
    return finish();
  };

  std::vector<std::uint8_t> contents(kFlashSize, 0xFF);
  observer.OperationStarted(Operation::Export);
  observer.ExportFileNamed(name);

  // The file is made (under a temporary name beside the target) before the flash is read, so that a
  // directory that takes no file costs no reading.
  std::error_code ec;
  if (choices.intoMemory == nullptr && !choices.replaceExisting && fs::exists(target, ec)) {
    OperationFailure f;
    f.stage = Stage::File;
    f.cause = Cause::FileFailed;
    f.note = "it exists already (not replaced without --force)";
    return fail(FileProblem("Can't create the file", target), std::move(f));
  }
  rom::AtomicFileWriter::Pending file;
  if (choices.intoMemory == nullptr && writer.Begin(target, file) != rom::AtomicFileWriter::Result::Written) {
    OperationFailure f;
    f.stage = Stage::File;
    f.cause = Cause::FileFailed;
    f.note = "it cannot be created";
    return fail(FileProblem("Can't create the file", target), std::move(f));
  }

  // The flash is read through the back end, opened for it and closed again on every way out.
  camera::Backend& backend = context.backend;
  const int opened = backend.OpenDevice();
  BackendCloser closer(backend);
  struct ReadBankReset {
    camera::Backend& backend;
    ~ReadBankReset() { backend.ReadHighBank = false; }
  } readBankReset{backend};
  if (opened <= 0) {
    OperationFailure f = RequestFailure(context, since, Stage::Reading);
    return fail(message::kCameraInitFailed, std::move(f));
  }
  if (auto failed = ReadConsistently(context, observer, contents, since)) {
    // The file would hold bytes that were never read, or read differently each time, as the flash's.
    report.failedReadAddress = failed->address;
    return fail(failed->address ? AtAddress("Read Flash Failed", *failed->address) : "Read Flash Failed!",
                std::move(*failed));
  }

  // The bytes read (the last group is never read).
  if (std::all_of(contents.begin(), contents.begin() + kExportEnd, [&](std::uint8_t b) { return b == contents[0]; }) &&
      (contents[0] == 0xFF || contents[0] == 0x00))
    report.uniformByte = contents[0];

  Report(observer, Step::File, 0, 1);
  if (choices.intoMemory != nullptr) {
    *choices.intoMemory = std::move(contents);
  } else if (writer.Finish(file, contents) != rom::AtomicFileWriter::Result::Written) {
    OperationFailure f;
    f.stage = Stage::File;
    f.cause = Cause::FileFailed;
    f.note = "it cannot be written";
    return fail(FileProblem("Can't write the file", target), std::move(f));
  }
  Report(observer, Step::File, 1, 1);
  report.result = 1;
  return finish();
}

// Into `directory` under the name built from the firmware (the name's reads are the export's requests too).
ExportReport ExportNamed(CameraContext& context, ProgressObserver& observer, const fs::path& directory,
                         rom::AtomicFileWriter& writer, const ExportChoices& choices) {
  const std::uint64_t requestsBefore = context.requests.Requests();
  const std::string name = BuildExportFileName(context).value_or(kDefaultExportFileName);
  return ExportInto(context, observer, name, directory / name, writer, requestsBefore, choices);
}

}  // namespace

ExportReport ExportRom(CameraContext& context, ProgressObserver& observer, const fs::path& directory,
                       const ExportChoices& choices) {
  rom::AtomicFileWriter writer;
  return ExportNamed(context, observer, directory, writer, choices);
}

ExportReport ExportRom(CameraContext& context, ProgressObserver& observer, const fs::path& directory,
                       rom::AtomicFileWriter& writer) {
  return ExportNamed(context, observer, directory, writer, {});
}

ExportReport ExportRomTo(CameraContext& context, ProgressObserver& observer, const fs::path& file,
                         const ExportChoices& choices) {
  rom::AtomicFileWriter writer;
  return ExportInto(context, observer, file.filename().string(), file, writer, context.requests.Requests(), choices);
}

}  // namespace torvane::operations
