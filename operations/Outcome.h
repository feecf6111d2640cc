// What went wrong in an operation, as data: the stage it failed in, the flash address where that
// applies, the cause, and whether the flash is now partly written. Operations return it in their reports
// and show it as the detail beneath their message; DescribeFailure is the one place it becomes text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace torvane::operations {

class CameraContext;

enum class Stage {
  Image,           // the image handed in
  Connection,      // opening the camera for flash work, reading its chip id
  Identification,  // which flash part is there
  ProtectionOff,
  Erase,
  BlankCheck,
  Programming,
  Verification,
  ProtectionOn,
  Reading,  // export and version: reading the flash
  File,     // export: the file
};

enum class Cause {
  RequestRefused,    // the camera answered a request with a failure (code and the platform's text)
  Disconnected,      // the camera stopped answering or was unplugged
  Interrupted,       // stopped by the user: requests were no longer sent
  FlashDiffers,      // read back, the flash holds other bytes (expected and found)
  NotBlank,          // after the erase a group still holds data (found)
  FlashTooSmall,     // the part is smaller than the image
  NoFlash,           // no serial flash answers identification
  UnsupportedFlash,  // a part the tool cannot erase and program
  BusyTimeout,       // the flash did not report ready within the wait's bound
  ReadsDisagree,     // reads of the same group kept giving different bytes
  NoFirmwareInfo,    // the information fields read all 0xFF
  FileFailed,        // the file could not be made or written
  CannotOpen,        // the back end could not be opened or the chip id read (said by its own message)
};

struct OperationFailure {
  Stage stage = Stage::Image;
  Cause cause = Cause::RequestRefused;
  std::optional<std::uint32_t> address;  // flash address, where the cause has one
  platform::HResult code = platform::kS_OK;  // of the failed request
  std::string platformText;                  // the platform's words for it
  std::vector<std::uint8_t> expected;        // FlashDiffers
  std::vector<std::uint8_t> found;           // FlashDiffers, NotBlank
  std::string part;                          // the flash part, when known (FlashTooSmall, UnsupportedFlash)
  std::string note;                          // anything else worth saying (the file's problem, say)
  bool partlyWritten = false;                // the erase had started: the flash no longer holds what it did
};

// The detail text: one sentence for stage, address and cause, one for the flash's state when it changed.
std::string DescribeFailure(const OperationFailure& failure);

// What the detail says of the flash after the failure (a front end that words it in another language
// says the same).
enum class FlashAfterFailure {
  ProtectionMayBeOff,  // the image is in the flash; its write protection may have stayed off
  PartlyWritten,       // burn it again
  Unchanged,
  NotSaid,             // a failure of the image check, the reading or the file: the flash is not in question
};
FlashAfterFailure FlashAfter(const OperationFailure& failure);

// "0x1FFF8" with `digits` hexadecimal digits; "5A FF 00" for bytes: as the detail shows them.
std::string HexText(std::uint32_t value, int digits);
std::string ByteList(const std::vector<std::uint8_t>& bytes);

// The name a stage has in that text ("programming").
const char* StageName(Stage stage);

// A failure whose cause is the last request of `context` that failed, when one failed since `since`
// (a count of failed requests taken earlier); CannotOpen otherwise.
OperationFailure RequestFailure(const CameraContext& context, std::uint64_t since, Stage stage,
                                std::optional<std::uint32_t> address = std::nullopt);

}  // namespace torvane::operations
