#include "flash/FlashOperations.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "flash/SfRegisters.h"

namespace torvane::flash {

namespace {

// JEDEC answer (0x9F): manufacturer M, memory type T, capacity C.
constexpr std::uint8_t kManufacturer1F = 0x1F;
constexpr std::uint8_t kManufacturerC8 = 0xC8;
constexpr std::uint8_t kTypeC8Decides = 0x40;
constexpr std::uint8_t kTypeUnknownJedec = 0x20;  // with another non-zero M: family 0xFF

// One identification command: select, opcode, dummy bytes 0x00, `count` receives, deselect. Notes in
// the selection whether the flash answered anything at all (an answer of only 0x00 or only 0xFF is what
// an empty socket reads).
template <std::size_t N>
std::array<std::uint8_t, N> Exchange(SerialFlash& flash, FlashSelection& selection, std::uint8_t opcode,
                                     int dummyCount) {
  std::array<std::uint8_t, N> answer{};
  flash.SfSelect();
  flash.SfSendByte(opcode);
  for (int i = 0; i < dummyCount; ++i) flash.SfSendByte(0x00);
  for (std::uint8_t& byte : answer) flash.SfReceiveByte(byte);
  flash.SfDeselect();
  const bool silent = std::all_of(answer.begin(), answer.end(), [&](std::uint8_t b) { return b == answer[0]; }) &&
                      (answer[0] == 0x00 || answer[0] == 0xFF);
  if (!silent) selection.flashAnswered = true;
  return answer;
}

// Records the part row that decided, and its code.
void Decide(FlashSelection& selection, const FlashPart* part) {
  selection.part = part;
  selection.SfModel = part != nullptr ? part->sfModel : 0;
}

// Stage 1 and 2 share the JEDEC read; true when the identification has ended.
bool DecideByJedec(SerialFlash& flash, FlashSelection& selection) {
  auto answer = Exchange<3>(flash, selection, kOpReadJedecId, 0);
  std::array<std::uint8_t, 3> mtc = answer;
  if (mtc[0] == kJedecContinuation) {
    const auto again = Exchange<4>(flash, selection, kOpReadJedecId, 0);  // the leading 0x7F is dropped
    mtc = {again[1], again[2], again[3]};
  }
  if (FamilyFor(kOpReadJedecId, mtc[0], selection.SFType)) {
    if (mtc[0] == kManufacturer1F) {
      // The receive register still holds the last byte received; read it once more, no transfer. The part
      // is told by the memory type and that byte.
      std::uint8_t last = 0;
      flash.backend().ReadRegister(SfRxData, last);
      mtc[2] = last;
    }
    Decide(selection, FindPart(kOpReadJedecId, mtc));
    return true;
  }
  if (mtc[0] != 0 && mtc[1] == kTypeUnknownJedec) selection.SFType = kSfTypeUnknownJedec;

  // Stage 2: the JEDEC read once more; a leading 0x7F is not special here.
  answer = Exchange<3>(flash, selection, kOpReadJedecId, 0);
  if (answer[0] == kManufacturerC8) {
    selection.SFType = kSfTypeNone;
    if (answer[1] == kTypeC8Decides) {
      Decide(selection, FindPart(kOpReadJedecId, answer));
      return true;
    }
  }
  return false;
}

// Stages 3, 5 and 6: the first answer byte decides the family, the part row the part.
template <std::size_t N>
bool DecideByAnswer(FlashSelection& selection, std::uint8_t opcode, const std::array<std::uint8_t, N>& answer) {
  std::uint8_t family = 0;
  if (!FamilyFor(opcode, answer[0], family)) return false;
  selection.SFType = family;
  Decide(selection, FindPart(opcode, answer));
  return true;
}

}  // namespace

void DetectFlashType(SerialFlash& flash, FlashSelection& selection) {
  selection = FlashSelection{};
  flash.SfOpenPort();
  [&] {
    if (DecideByJedec(flash, selection)) return;
    if (DecideByAnswer(selection, kOpReadId15, Exchange<2>(flash, selection, kOpReadId15, 0))) return;

    const auto status = Exchange<2>(flash, selection, kOpPageStatusD7, 0);
    if (const FlashPart* part = FindPart(kOpPageStatusD7, status); part != nullptr) {
      selection.SFType = part->sfType;
      Decide(selection, part);
      return;
    }

    if (DecideByAnswer(selection, kOpReadId90, Exchange<2>(flash, selection, kOpReadId90, 3))) return;
    // Last stage: the signature. Anything else keeps what the JEDEC answer left (0 or 0xFF).
    DecideByAnswer(selection, kOpReadSignatureAB, Exchange<2>(flash, selection, kOpReadSignatureAB, 3));
  }();
  flash.identifiedPart = selection.part;

  // Port configuration for the family, whatever the outcome.
  camera::Backend& backend = flash.backend();
  flash.SfClosePort();
  backend.WriteRegister(SfReadDummyBytes, 0);
  backend.WriteRegister(kPortRegister108D, kPortRegister108xValue);
  backend.WriteRegister(kPortRegister108E, kPortRegister108xValue);
  backend.WriteRegister(kPortRegister108F, kPortRegister108xValue);
  if (selection.SFType == kSfTypePageOrganised) {
    backend.WriteRegister(SfStatusOpcode, kOpPageStatusD7);
    backend.WriteRegister(SfReadOpcode, kOpPageRead);
    backend.WriteRegister(SfReadyMask, 0x80);
    backend.WriteRegister(SfReadyLevel, 1);
    backend.WriteRegister(SfReadDummyBytes, 4);
  } else {
    backend.WriteRegister(SfStatusOpcode, kOpReadStatus);
    backend.WriteRegister(SfReadOpcode, kOpRead);
    backend.WriteRegister(SfReadyMask, kStatusBusyBit);
    backend.WriteRegister(SfReadyLevel, 0);
  }
}

// ---- SFType registration ----

namespace {

// The register the controller's mask ROM reads the flash family from, in its block of flash settings
// beside the write-enable and program opcodes (0x05F3, 0x05F5).
constexpr std::uint16_t kDefaultSfTypeRegister = 0x05F0;

// Only the default row is known. A firmware that announces itself could be given its own register by
// adding a row; the search below already honours codes, versions and both match modes.
constexpr std::array<SfTypeRegisterRow, 1> kSfTypeRegisterRows{{
    {{'\0', '\0', '\0', '\0'}, {0, 0, 0}, kDefaultSfTypeRegister, kMatchExactVersion},
}};

constexpr std::size_t kTagVersionMajor = 5;
constexpr std::string_view kEraseModeCode = "230R";  // the first four characters of "230RO"
constexpr std::uint8_t kEraseModeMajor = 1;

constexpr std::uint8_t FoldCase(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

template <typename Code>
bool CodeEquals(const RomTag& tag, const Code& code) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (FoldCase(tag.bytes[i]) != FoldCase(static_cast<std::uint8_t>(code[i]))) return false;
  }
  return true;
}

// Family 4's erase: chip select stays asserted this long after 0x62 (the part starts erasing only when it is
// released, so the hold delays the erase and does not replace the busy wait), then a pause before the wait.
constexpr std::uint32_t kFamily4HoldMs = 2500;
constexpr std::uint32_t kFamily4SettleMs = 900;

}  // namespace

const std::span<const SfTypeRegisterRow> SfTypeRegisterTable{kSfTypeRegisterRows};

std::size_t FindSfTypeRegisterRow(const RomTag& tag, std::span<const SfTypeRegisterRow> table) {
  for (std::size_t row = 0; row < table.size(); ++row) {
    const SfTypeRegisterRow& r = table[row];
    if (!CodeEquals(tag, r.code)) continue;
    const bool fits = r.matchMode == kMatchExactVersion
                          ? tag.bytes[5] == r.version[0] && tag.bytes[6] == r.version[1] && tag.bytes[7] == r.version[2]
                          : tag.bytes[kTagVersionMajor] >= r.version[0];
    if (fits) return row;
  }
  return 0;
}

namespace {

// Steps 1 to 5 of switching protection: open the back end, read the chip id, read the pin-configuration
// byte into `record`. 0 after a message when the back end cannot be opened or the chip id read.
int PrepareWriteProtect(camera::CameraLink& link, SerialFlash& flash, platform::MessageSink& messages,
                        WpRecord& record) {
  camera::Backend& backend = flash.backend();
  const int rc = backend.OpenDevice();
  if (rc != camera::kOpenOk) {
    messages.ShowMessage(rc == camera::kOpenNoDevice        ? "No Device!"
                         : rc == camera::kOpenUnknownBackend ? "Unknown Backend!"
                                                             : "Camera init failed!");
    return 0;
  }
  std::uint8_t chipId = 0;
  if (!link.GetChipIDValue(chipId)) {
    messages.ShowMessage("GetChipIDValue Failed!");
    backend.CloseDevice();
    return 0;
  }
  link.ChipId = chipId;

  std::array<std::uint8_t, 1> pinConfig{0};
  // A byte the camera did not deliver drives no pin: any value guessed for it could drive a pin the
  // board uses for something else; with no pin driven, the board keeps the level it gives the pin.
  if (!backend.ReadMemory(camera::TransferMode::ReadWindow, PinConfigAddress(chipId), pinConfig)) pinConfig[0] = 0;
  record.WpPinConfig = pinConfig[0];
  return 1;
}

int SwitchWriteProtect(WpDirection direction, camera::CameraLink& link, SerialFlash& flash,
                       platform::MessageSink& messages) {
  WpRecord record;
  if (PrepareWriteProtect(link, flash, messages, record) == 0) return 0;
  return flash.ApplyWriteProtect(direction, record);
}

}  // namespace

int DisableWriteProtect(camera::CameraLink& link, SerialFlash& flash, platform::MessageSink& messages) {
  return SwitchWriteProtect(WpDirection::Off, link, flash, messages);
}

int EnableWriteProtect(camera::CameraLink& link, SerialFlash& flash, platform::MessageSink& messages) {
  return SwitchWriteProtect(WpDirection::On, link, flash, messages);
}

PrepareResult IdentifyAndUnprotect(camera::CameraLink& link, SerialFlash& flash, FlashSelection& selection,
                                   platform::MessageSink& messages,
                                   const std::function<bool(const FlashSelection&, bool requestsTaken)>& accept) {
  WpRecord record;
  if (PrepareWriteProtect(link, flash, messages, record) == 0) return PrepareResult::Failed;
  const std::uint64_t failedBefore = flash.backend().FailedRequests();
  DetectFlashType(flash, selection);
  if (!accept(selection, flash.backend().FailedRequests() == failedBefore)) return PrepareResult::Refused;
  return flash.ApplyWriteProtect(WpDirection::Off, record) != 0 ? PrepareResult::Ready : PrepareResult::Failed;
}

void EraseFlashChip(const RomTag& tag, SerialFlash& flash, FlashSelection& selection,
                    platform::MessageSink& messages) {
  DetectFlashType(flash, selection);
  EraseIdentifiedFlash(tag, flash, selection, messages);
}

bool EraseIdentifiedFlash(const RomTag& tag, SerialFlash& flash, const FlashSelection& selection,
                          platform::MessageSink& messages) {
  camera::Backend& backend = flash.backend();
  const SfTypeRegisterRow& row = SfTypeRegisterTable[FindSfTypeRegisterRow(tag, SfTypeRegisterTable)];
  if (!backend.WriteRegister(row.sfTypeRegister, selection.SFType)) {
    messages.ShowMessage("Write SFType Data To Mask Rom Failed!");  // the erase still runs
  }
  const std::uint64_t failedBefore = backend.FailedRequests();
  if (CodeEquals(tag, kEraseModeCode) || tag.bytes[kTagVersionMajor] == kEraseModeMajor) {
    backend.WriteRegister(kEraseModeRegister, 0);
  }

  auto command = [&flash](std::initializer_list<std::uint8_t> bytes) {
    flash.SfSelect();
    for (std::uint8_t b : bytes) flash.SfSendByte(b);
    flash.SfDeselect();
  };
  // No busy wait between the commands: the only one follows the last command.
  flash.SfOpenPort();
  switch (EraseSequenceOf(selection.SFType)) {
    case EraseSequence::WriteEnableC7:
      command({kOpWriteEnable});
      command({kOpChipEraseC7});
      break;
    case EraseSequence::StatusEnableThen60:
      command({kOpEnableWriteStatus});
      command({kOpWriteStatus, 0x00});
      command({kOpWriteEnable});
      command({kOpChipErase60});
      break;
    case EraseSequence::Held62:
      command({kOpWriteEnable});
      flash.SfSelect();
      flash.SfSendByte(kOpChipErase62);
      backend.Clock().SleepMs(kFamily4HoldMs);
      flash.SfDeselect();
      backend.Clock().SleepMs(kFamily4SettleMs);
      break;
    case EraseSequence::WriteEnable60:  // 0, 1, 5, 6, 9, 0xFF and the rest
      command({kOpWriteEnable});
      command({kOpChipErase60});
      break;
  }
  const BusyWait wait = flash.WaitWhileBusy();
  flash.SfClosePort();
  return wait == BusyWait::Ready && backend.FailedRequests() == failedBefore;
}

}  // namespace torvane::flash
