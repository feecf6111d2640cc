/*
 * Turns an OperationFailure into the text shown beneath an operation's message, and says what the
 * flash holds after the failure. RequestFailure builds a failure from the context's RequestWatch:
 * a failure count unchanged since `since` means CannotOpen; otherwise the last failure's code,
 * text and kind are copied in. DescribeFailure joins the stage name, the address if any, the cause
 * text and FlashAfter's sentence. HexText and ByteList format the numbers and bytes the cause
 * texts quote.
 */
#include "operations/Outcome.h"

#include <cstdio>

#include "operations/CameraContext.h"

namespace torvane::operations {

// Zero-pads to `digits` hex digits after "0x": HexText(0x1FFF0, 5) gives "0x1FFF0" and HexText(5,
// 8) gives "0x00000005".
std::string HexText(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Two uppercase hex digits per byte, separated by one space: {0xFF, 0x0A} gives "FF 0A"; an empty
// vector gives an empty string.
std::string ByteList(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char piece[4];
    std::snprintf(piece, sizeof piece, "%02X", static_cast<unsigned>(b));
    if (!text.empty()) text += ' ';
    text += piece;
  }
  return text;
}

namespace {


std::string CauseText(const OperationFailure& f) {
  // The code is always quoted with eight digits, followed by the platform's text when it has one;
  // only the refused and disconnected causes show it.
  const std::string code = HexText(static_cast<std::uint32_t>(f.code), 8);
  const std::string why = f.platformText.empty() ? code : code + ", " + f.platformText;
  switch (f.cause) {
    case Cause::RequestRefused: return "the camera refused a request (" + why + ")";
    case Cause::Disconnected: return "the camera stopped answering or was disconnected (" + why + ")";
    case Cause::Interrupted: return "interrupted";
    case Cause::FlashDiffers:
      return "the flash differs: expected " + ByteList(f.expected) + ", found " + ByteList(f.found);
    case Cause::NotBlank: return "the flash is not blank: found " + ByteList(f.found);
    case Cause::FlashTooSmall: return "the flash part " + f.part + " is smaller than the 128 KiB image";
    case Cause::NoFlash: return "no serial flash answers identification (every answer all 0xFF or all 0x00)";
    case Cause::UnsupportedFlash: return "the flash part is " + f.part;
    case Cause::BusyTimeout: return "the flash did not report ready within the wait's bound";
    case Cause::ReadsDisagree: return "reads of the same bytes kept giving different values";
    case Cause::NoFirmwareInfo: return "the flash holds no firmware information (the fields read all 0xFF)";
    // A file failure shows the note its operation set ("it cannot be created"), with a general
    // text when none was set.
    case Cause::FileFailed: return f.note.empty() ? std::string("the file could not be written") : f.note;
    case Cause::CannotOpen: return "the camera could not be opened for flash work";
  }
  return {};
}

}  // namespace

const char* StageName(Stage stage) {
  switch (stage) {
    case Stage::Image: return "the image check";
    case Stage::Connection: return "opening the camera";
    case Stage::Identification: return "flash identification";
    case Stage::ProtectionOff: return "switching write protection off";
    case Stage::Erase: return "the chip erase";
    case Stage::BlankCheck: return "the blank check";
    case Stage::Programming: return "programming";
    case Stage::Verification: return "verification";
    case Stage::ProtectionOn: return "switching write protection on";
    case Stage::Reading: return "reading the flash";
    case Stage::File: return "writing the file";
  }
  return "";
}

std::string DescribeFailure(const OperationFailure& f) {
  std::string text = "During ";
  text += StageName(f.stage);
  // Five digits cover every flash address up to 0x1FFFF.
  if (f.address) text += " at flash address " + HexText(*f.address, 5);
  text += ": " + CauseText(f) + ".";
  switch (FlashAfter(f)) {
    case FlashAfterFailure::ProtectionMayBeOff:
      text += "\nThe image is in the flash; its write protection may have stayed off.";
      break;
    case FlashAfterFailure::PartlyWritten: text += "\nThe flash is partly written: burn it again."; break;
    case FlashAfterFailure::Unchanged: text += "\nThe flash was not changed."; break;
    case FlashAfterFailure::NotSaid: break;
  }
  return text;
}

FlashAfterFailure FlashAfter(const OperationFailure& f) {
  // The order decides: a failure while switching protection back on means the image is already in
  // the flash, even if partlyWritten is also set.
  if (f.stage == Stage::ProtectionOn) return FlashAfterFailure::ProtectionMayBeOff;
  if (f.partlyWritten) return FlashAfterFailure::PartlyWritten;
  // Image, Reading and File failures say nothing about the flash; every other stage without
  // partlyWritten left it unchanged.
  if (f.stage != Stage::Image && f.stage != Stage::Reading && f.stage != Stage::File)
    return FlashAfterFailure::Unchanged;
  return FlashAfterFailure::NotSaid;
}

OperationFailure RequestFailure(const CameraContext& context, std::uint64_t since, Stage stage,
                                std::optional<std::uint32_t> address) {
  OperationFailure f;
  f.stage = stage;
  f.address = address;
  // No failure has been counted since `since`, so no request explains this one: the cause is
  // CannotOpen and the code and platform text stay empty.
  if (context.requests.Failures() == since) {
    f.cause = Cause::CannotOpen;
    return f;
  }
  const platform::RequestFailure& last = context.requests.LastFailure();
  f.code = last.code;
  f.platformText = last.text;
  switch (platform::KindOf(last.code)) {
    case platform::FailureKind::Refused: f.cause = Cause::RequestRefused; break;
    case platform::FailureKind::Disconnected: f.cause = Cause::Disconnected; break;
    case platform::FailureKind::Interrupted: f.cause = Cause::Interrupted; break;
  }
  return f;
}

}  // namespace torvane::operations
