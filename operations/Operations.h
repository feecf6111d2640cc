// The firmware operations: burn, erase, export, and the firmware-version and ROM-type queries. Each runs
// synchronously on the caller's thread against one CameraContext, tells its progress, messages and
// failures to a ProgressObserver as events (the dialog makes its own control calls of them, in the
// dialog's order: app/DialogProgress.h), and returns what happened: the result, the message and the
// failure (stage, address, cause), the flash it identified and the requests it sent.
//
// The camera must have been found (context.link.FindCamera()) before a burn, erase or export; the
// firmware-version query finds it itself. HighBankFlag is 0 again on every way out of every operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "operations/CameraContext.h"
#include "operations/DialogControls.h"
#include "operations/Outcome.h"
#include "operations/Progress.h"
#include "rom/RomImage.h"

namespace torvane::rom {
class AtomicFileWriter;
}

namespace torvane::operations {

// Every image and the whole flash are 128 KiB.
inline constexpr std::size_t kFlashSize = rom::kRomSize;
using ImageBytes = rom::ImageBytes;

// Message texts the operations show (the same in both languages).
namespace message {
inline constexpr const char* kNoSourceFile = "No Source File!";
inline constexpr const char* kNotZidizRom = "It isn't Zidiz Rom File!";
inline constexpr const char* kDisableProtectFailed = "Disable Flash Write Protect Failed!";
inline constexpr const char* kEnableProtectFailed = "Enable Flash Write Protect Failed!";
inline constexpr const char* kEraseCheckFailed = "Check Flash Erase Failed!";
inline constexpr const char* kFlashTooSmall = "The Flash size is less than 128K, please confirm!";
inline constexpr const char* kCheckDataFailed = "Check Data Failed!";
inline constexpr const char* kCameraInitFailed = "Camera Init Failed!";
inline constexpr const char* kChipIdFailed = "GetChipIDValue Failed!";
inline constexpr const char* kVersionCaption = "Get F/W Version";
// Texts of this program's own (the same in both languages).
inline constexpr const char* kNoFlash = "No serial flash answers!";
inline constexpr const char* kUnsupportedFlash = "This serial flash cannot be burnt by this tool!";
inline constexpr const char* kNoFirmwareInfo = "The flash holds no firmware information!";
}  // namespace message

// ---- What an operation did ----

// The flash part as the operation identified it.
struct FlashFound {
  std::string part;            // "c22011"; "unknown" for answers that name no part the tool knows
  std::uint32_t sizeBytes = 0; // 0: not known
};

struct OperationReport {
  int result = 0;                          // 1 done, 0 failed
  std::string message;                     // a failure's message as shown ("Check Data Failed!")
  std::optional<OperationFailure> failure;  // why it failed
  std::uint64_t requests = 0;              // requests the operation sent to the camera (or tried to)
  std::optional<FlashFound> flash;         // the burn's and the erase's identification, once it answered
};

// ---- Burn ----

struct BurnOptions {
  // Instead of the sampled verification, read back every group up to 0x1FFF0 with the back end's
  // streaming window reads and compare it with the image; a group that differs is read once more, and
  // only a second difference fails. The dialog keeps the sampled check; the command line verifies fully
  // unless told otherwise.
  bool fullVerify = false;
};

// `result` 1: burnt (also when write protection could not be switched on again).
struct BurnReport : OperationReport {
  // The flash address of the group whose check, read or write failed.
  std::optional<std::uint32_t> failedAddress;
  std::optional<OperationFailure> protectionWarning;  // burnt, but protection could not be switched on
};

// Writes `image` into the flash: signature test, write protection off, chip erase, blank check of one
// group in 128, programming of every group that is not all 0xFF (the group at 0x1FFF8 never), sampled
// verification of one group in 128, optionally the full verification, write protection on.
BurnReport BurnImage(CameraContext& context, ProgressObserver& observer, ImageBytes image,
                     const BurnOptions& options = {});

// ---- Erase ----

// `result` 1: erased and checked.
struct EraseReport : OperationReport {};

// Erases the flash and checks one group in four for blankness. Write protection stays off. An empty
// socket and a part the tool cannot erase are refused before anything changes.
EraseReport EraseAndCheck(CameraContext& context, ProgressObserver& observer);

// ---- Export ----

// Builds the export file name from the firmware information of the camera's flash. Nothing when the
// back end cannot be opened, the chip id cannot be read or has no row, a field cannot be read, or the
// name would hold a character outside 0-9, A-Z, a-z, '-' and '_'. Stores the chip id in link.ChipId.
std::optional<std::string> BuildExportFileName(CameraContext& context);

// `result` 1: the file holds the flash; 0: nothing was written under the name.
struct ExportReport : OperationReport {
  std::filesystem::path file;  // the file written (or that would have been)
  std::optional<std::uint32_t> failedReadAddress;  // the group whose read failed
  // Every byte read was this one: 0xFF (a blank flash) or 0x00 (the group never read aside).
  std::optional<std::uint8_t> uniformByte;
};

// What the command line asks of an export beyond the dialog's.
struct ExportChoices {
  // False: a file that exists under the name is not replaced; the export fails before the flash is read.
  bool replaceExisting = true;
  // Not null: the image goes here, and no file is made (the command line's standard output).
  std::vector<std::uint8_t>* intoMemory = nullptr;
};

// Copies the flash into `directory`/<name> (the name from BuildExportFileName, or ZidizAllRomFile.src).
// The flash is read twice through the back end's streaming read and the two compared; a group whose reads
// differ is read again until two reads agree (a few times at most). The last group (0x1FFF8) is not read
// and stays 0xFF. The file is written beside the target under a
// temporary name and renamed only when complete, so a failure never leaves a partial file under the name.
// A failure says why in a message (the file that cannot be made or written, or the address of the read
// that failed) before the result 0.
ExportReport ExportRom(CameraContext& context, ProgressObserver& observer,
                       const std::filesystem::path& directory = std::filesystem::path("."),
                       const ExportChoices& choices = {});
// The same, writing the file through `writer` (tests make one of its steps fail).
ExportReport ExportRom(CameraContext& context, ProgressObserver& observer, const std::filesystem::path& directory,
                       rom::AtomicFileWriter& writer);

// The same copy into a file the caller names (the command line's --output, or the name it built); no
// name is built.
ExportReport ExportRomTo(CameraContext& context, ProgressObserver& observer, const std::filesystem::path& file,
                         const ExportChoices& choices = {});

// ---- Queries ----

// `result` 1: the version was read and shown.
struct VersionReport : OperationReport {
  bool cameraFound = false;  // false: nothing was shown
  std::string text;          // the fields, one a line, lines ending in CR LF
};

// Reads the firmware information fields and tells them (VersionRead), one per line; the dialog shows them
// in a box captioned "Get F/W Version". Without a camera nothing is told; every other failure is told as
// a clear message, never as bytes not read; a flash whose fields read all 0xFF is a failure whose
// message says that it holds no firmware information (the dialog shows it in the version box).
VersionReport ShowFirmwareVersion(CameraContext& context, ProgressObserver& observer);

// What `devices --detail` shows of a qualifying camera: its flash part, read by identification alone
// (nothing is erased, written or unprotected), and its firmware information fields. The camera must have
// been found.
struct CameraDetail {
  bool flashAnswered = false;       // some identification answer was more than all 0x00 or all 0xFF
  std::optional<FlashFound> flash;  // when it answered
  VersionReport version;
};
CameraDetail ReadCameraDetail(CameraContext& context);

// Probes the controller's mask-ROM type: "Rom Type: N", or "Rom Type: unknown", for the status line.
std::string QueryRomType(CameraContext& context);

// ---- Results as status texts ----

// The string ids the worker of each operation shows for success and failure (0 and 0 for the version,
// which has no status text).
struct ResultStrings {
  int success;
  int failure;
};
ResultStrings ResultStringsOf(Operation operation);

// What the dialog's worker does with an operation's result: the success or failure string of the
// operation, in the current language, into the status line.
void ShowOperationResult(DialogControls& controls, Operation operation, int result);

}  // namespace torvane::operations
