/*
 * Drives the serial flash one byte at a time through the back end's register accesses: open the
 * port, select, send or receive each byte with a bounded port-ready wait, deselect, close.
 * Identification tries up to four read commands and looks each answer up in JedecIdTable; the row
 * found sets CommandSetRow and FlashTypeCode. ApplyWriteProtect runs that identification again
 * before it picks the opcodes it loads, and it reads identifiedPart, which must already be set for
 * a part that programs one byte per 0x02. A switch-off fills the WpRecord that a later switch-on
 * uses to drive the pin back.
 */
#include "flash/SerialFlash.h"

#include <cstddef>

#include "flash/FlashParts.h"
#include "flash/FlashTables.h"
#include "flash/SfRegisters.h"

namespace torvane::flash {

namespace {

// Written low pair then high pair into the four opcode key registers, between the write-enable
// opcode and the program opcode.
constexpr std::uint8_t kOpcodeKeyLow = 0x12;
constexpr std::uint8_t kOpcodeKeyHigh = 0xED;
constexpr std::uint8_t kWpStatusCleared = 0x00;
constexpr std::uint8_t kDummyByte = 0x00;
// Stands as DetectedFlashId[2] after a read with one device byte, so a table row must have 0xFF or
// kAnyDevice there to match such a read.
constexpr std::uint8_t kMissingDeviceByte = 0xFF;
constexpr std::uint8_t kUnprotectPinBit = 0x04;  // pin 2: set in GpioData and GpioOutputEnable when unprotected
constexpr std::uint8_t kRegisterBit0 = 0x01;

// The pin-configuration byte: bits 0-1 level code, bits 2-3 mode, bits 4-6 pin number.
constexpr std::uint8_t kLevelMask = 0x03;
constexpr int kModeShift = 2;
constexpr std::uint8_t kModeMask = 0x03;
constexpr std::uint8_t kTableMode = 2;
constexpr int kPinShift = 4;
constexpr std::uint8_t kPinMask = 0x07;
constexpr std::uint8_t kDriveNone = 0;
constexpr std::uint8_t kDriveLow = 1;

}  // namespace

void SerialFlash::SfOpenPort() { backend_.WriteRegister(SfPortEnable, kPortOpen); }

void SerialFlash::SfClosePort() { backend_.WriteRegister(SfPortEnable, kPortClosed); }

void SerialFlash::SfSelect() { backend_.WriteRegister(SfChipSelect, kChipSelectAssert); }

void SerialFlash::SfDeselect() { backend_.WriteRegister(SfChipSelect, kChipSelectRelease); }

// Loads the byte, starts a send and waits for the port; a port that never reports done costs at
// most 1000 polls of 1 ms.
void SerialFlash::SfSendByte(std::uint8_t b) {
  backend_.WriteRegister(SfTxData, b);
  backend_.WriteRegister(SfTransferControl, kTransferSend);
  WaitPortReady();
}

// The result is only whether the register read answered; the value read is not checked against the
// 0 preset.
bool SerialFlash::SfReceiveByte(std::uint8_t& value) {
  backend_.WriteRegister(SfRxData, 0);
  backend_.WriteRegister(SfTransferControl, kTransferReceive);
  WaitPortReady();
  value = 0;
  return backend_.ReadRegister(SfRxData, value);
}

void SerialFlash::WaitPortReady() {
  for (int poll = 0; poll < kPortReadyPolls; ++poll) {
    std::uint8_t status = 0;
    if (!backend_.ReadRegister(SfPortStatus, status)) return;  // the camera stopped answering
    if (status == kPortTransferDone) return;
    backend_.Clock().SleepMs(kPollSleepMs);
  }
}

// The outcome is kept so LastBusyWait can report how the most recent wait ended. The bound is
// 10000 attempts with a 1 ms sleep each, so at least about 10 s.
BusyWait SerialFlash::WaitWhileBusy() {
  lastBusyWait_ = [this] {
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
      // Chip select is not released between attempts: the flash keeps answering its status for every
      // byte of the frame, so re-sending 0x05 inside it is harmless.
      SfSelect();
      SfSendByte(kOpReadStatus);
      std::uint8_t status = 0;
      // No answer: counting it as busy would only wait out the bound.
      if (!SfReceiveByte(status)) return BusyWait::NoAnswer;
      // Chip select is released only on this path; a timeout or an unanswered read returns with it
      // still asserted.
      if ((status & kStatusBusyBit) == 0) {
        SfDeselect();
        return BusyWait::Ready;
      }
      backend_.Clock().SleepMs(kPollSleepMs);
    }
    return BusyWait::TimedOut;
  }();
  return lastBusyWait_;
}

void SerialFlash::ReadIdBytes(std::uint8_t opcode, int dummyCount, int deviceIdLength) {
  SfOpenPort();
  SfSelect();
  SfSendByte(opcode);
  for (int i = 0; i < dummyCount; ++i) SfSendByte(kDummyByte);
  std::uint8_t manufacturer = 0;
  SfReceiveByte(manufacturer);
  // Example: the answer 7F C2 20 records C2 as the manufacturer and 20 as the first device byte.
  if (manufacturer == kJedecContinuation) SfReceiveByte(manufacturer);  // a second 0x7F stays
  std::uint8_t device1 = 0;
  SfReceiveByte(device1);
  std::uint8_t device2 = kMissingDeviceByte;
  if (deviceIdLength == 2) SfReceiveByte(device2);
  SfClosePort();
  // Overwritten even when the reads went unanswered, so an earlier read's result is lost.
  DetectedFlashId = {manufacturer, device1, device2};
}

void SerialFlash::IdentifyFlash() {
  struct IdRead {
    std::uint8_t opcode;
    int dummyCount;
    int deviceIdLength;
  };
  // The JEDEC read comes first, and each later read runs only when the one before matched no row
  // with a non-zero type code. The two reads with 3 dummy bytes send them before the answer
  // starts. When nothing matches, the 0xAB read's answer stays in DetectedFlashId.
  static constexpr std::array<IdRead, 4> kReads{{
      {kOpReadJedecId, 0, 2},
      {kOpReadId15, 0, 1},
      {kOpReadId90, 3, 1},
      {kOpReadSignatureAB, 3, 1},
  }};
  for (const IdRead& read : kReads) {
    ReadIdBytes(read.opcode, read.dummyCount, read.deviceIdLength);
    if (MatchJedecId() != 0) return;
  }
}

std::uint8_t SerialFlash::MatchJedecId() {
  std::size_t found = 0;
  // Row 0 is never compared; it is the result when no row matches. The first matching row wins, so
  // a specific row must come before a kAnyDevice row for the same manufacturer.
  for (std::size_t row = 1; row < JedecIdTable.size(); ++row) {
    const JedecIdRow& r = JedecIdTable[row];
    if (r.manufacturer == DetectedFlashId[0] && (r.device1 == kAnyDevice || r.device1 == DetectedFlashId[1]) &&
        (r.device2 == kAnyDevice || r.device2 == DetectedFlashId[2])) {
      found = row;
      break;
    }
  }
  MatchedJedecRow = static_cast<std::uint8_t>(found);
  CommandSetRow = JedecIdTable[found].commandSetRow;
  FlashTypeCode = JedecIdTable[found].typeCode;
  return FlashTypeCode;
}

// Nothing is sent when slot 0 is not open; otherwise every call identifies the flash afresh.
int SerialFlash::GetFlashTypeCode() {
  if (!backend_.SlotOpen(0)) return -1;
  IdentifyFlash();
  return FlashTypeCode;
}

void SerialFlash::Command(std::uint8_t opcode) {
  SfSelect();
  SfSendByte(opcode);
  SfDeselect();
}

// Read-modify-write: only the bits given are touched, the others keep the value just read.
bool SerialFlash::SetBits(std::uint16_t address, std::uint8_t bits) {
  std::uint8_t value = 0;
  if (!backend_.ReadRegister(address, value)) return false;
  return backend_.WriteRegister(address, static_cast<std::uint8_t>(value | bits));
}

bool SerialFlash::ClearBits(std::uint16_t address, std::uint8_t bits) {
  std::uint8_t value = 0;
  if (!backend_.ReadRegister(address, value)) return false;
  return backend_.WriteRegister(address, static_cast<std::uint8_t>(value & ~bits));
}

std::uint8_t SerialFlash::ApplyWriteProtect(WpDirection direction, WpRecord& record) {
  if (!backend_.SlotOpen(0)) return 0;
  // Identification runs again here, so CommandSetRow is current before table mode loads its
  // opcodes.
  const int typeCode = GetFlashTypeCode();
  std::uint8_t deviceInfoMode = 0;
  if (!backend_.ReadDeviceInfoByte(deviceInfoMode)) return 0;
  const std::int32_t maskRomIndex = backend_.MaskRomTypeIndex(0);
  if (maskRomIndex < 0 || static_cast<std::size_t>(maskRomIndex) >= MaskRomTypeTable.size()) return 0;
  const MaskRomType& maskRom = MaskRomTypeTable[static_cast<std::size_t>(maskRomIndex)];
  // Both the mask ROM's flag and the device-information mode must agree. When they do, the status
  // register is left untouched and only the pin and opcode steps run.
  const bool keepsStatus =
      maskRom.flags[kMaskRomKeepsStatus] != 0 && deviceInfoMode == kDeviceInfoModeKeepsStatus;
  // From here on every request counts: a switch the camera did not take in full is not reported done.
  const std::uint64_t failedBefore = backend_.FailedRequests();
  // Gives 1 only when no request has failed since the count was taken, although the individual
  // write results below are ignored.
  const auto taken = [&] { return static_cast<std::uint8_t>(backend_.FailedRequests() == failedBefore ? 1 : 0); };
  // A part that programs one byte per 0x02 is treated as the table's type code 3 (0x50, program run 0xAF).
  const bool byteProgramming =
      typeCode == kTypeCodeStatusEnable ||
      (identifiedPart != nullptr && identifiedPart->programming == Programming::AutoIncrement);

  // The switch-on restores the pin by writing the complement of the recorded data byte: recorded
  // 0x20 gives 0xDF. Unless the status is kept, it then clears bit 0 of the protect control
  // register.
  if (direction == WpDirection::On) {
    // Drives the pin back when the record was filled by an earlier switch-off.
    if (record.WpGpioRegister != WpRecord::kNoRegister) {
      backend_.WriteRegister(record.WpGpioRegister, static_cast<std::uint8_t>(~record.WpPinConfig));
    }
    if (keepsStatus) return taken();
    if (!ClearBits(kProtectControlRegister, kRegisterBit0)) return 0;
    return taken();
  }

  // Reset first, so a switch-off that drives no pin leaves the switch-on nothing to restore.
  record.WpGpioRegister = WpRecord::kNoRegister;
  const std::uint8_t config = record.WpPinConfig;
  // Example: config 0x5B gives level 3, mode 2 (table mode) and pin 5. Level 3 becomes drive code
  // 2, so pin 5 is driven high: mask 0x20 goes into GpioOutputEnable and GpioData.
  const std::uint8_t level = config & kLevelMask;
  const std::uint8_t mode = (config >> kModeShift) & kModeMask;
  const std::uint8_t pin = (config >> kPinShift) & kPinMask;
  const bool tableMode = mode == kTableMode;
  if (tableMode) {
    // Table mode shifts the level codes down by one; codes 0 and 1 leave the whole byte, which is
    // never 0 or 1 in this mode and so drives high.
    if (level == 2) record.WpPinConfig = 1;
    if (level == 3) record.WpPinConfig = 2;
  } else {
    // Outside table mode the level code itself is the drive: 0 none, 1 low, 2 or 3 high.
    record.WpPinConfig = level;
  }

  if (maskRom.flags[kMaskRomLoadsOpcodes] != 0) {
    const FlashCommandSet& commands = FlashCommandSetTable[CommandSetRow];
    // Table mode takes both opcodes from the command-set row that MatchJedecId chose. Otherwise it
    // uses the standard write enable, plus the run opcode for byte-programming parts or the plain
    // program opcode for the others.
    const std::uint8_t writeEnable = tableMode ? commands.opcodes[kCommandSetWriteEnable] : kOpWriteEnable;
    const std::uint8_t program = tableMode          ? commands.opcodes[kCommandSetProgram]
                                 : byteProgramming ? kOpProgramRun
                                                   : kOpProgram;
    backend_.WriteRegister(SfWriteEnableOpcode, writeEnable);
    backend_.WriteRegister(kOpcodeKeyRegister0, kOpcodeKeyLow);
    backend_.WriteRegister(kOpcodeKeyRegister1, kOpcodeKeyLow);
    backend_.WriteRegister(kOpcodeKeyRegister2, kOpcodeKeyHigh);
    backend_.WriteRegister(kOpcodeKeyRegister3, kOpcodeKeyHigh);
    backend_.WriteRegister(SfProgramOpcode, program);
  }

  const std::uint8_t drive = record.WpPinConfig;
  if (drive != kDriveNone) {
    // For a low drive every bit except the pin's is written as set: pin 5 with drive low writes
    // 0xDF. The byte written is kept so that the switch-on writes its complement.
    const auto mask = static_cast<std::uint8_t>(1u << pin);
    const auto data = drive == kDriveLow ? static_cast<std::uint8_t>(~mask) : mask;
    backend_.WriteRegister(GpioOutputEnable, mask);
    backend_.WriteRegister(GpioData, data);
    record.WpPinConfig = data;
    record.WpGpioRegister = GpioData;
  }

  if (keepsStatus) return taken();

  // Order: write enable, wait until ready, the extra enable-write-status command for
  // byte-programming parts, the status write 0x00 in its own frame, then wait again.
  SfOpenPort();
  Command(kOpWriteEnable);
  // On failure the port is closed, but the pin drive and opcode registers written above stay as
  // they are.
  if (WaitWhileBusy() != BusyWait::Ready) {
    SfClosePort();
    return 0;
  }
  if (byteProgramming) Command(kOpEnableWriteStatus);
  SfSelect();
  SfSendByte(kOpWriteStatus);
  SfSendByte(kWpStatusCleared);
  SfDeselect();
  // The status write has not taken effect until the flash reports ready again.
  const BusyWait written = WaitWhileBusy();
  SfClosePort();
  if (written != BusyWait::Ready) return 0;

  // These run only once the status write has completed: pin 2 is driven high and bit 0 is set in
  // both flag registers. A failure among them shows only through taken().
  SetBits(GpioData, kUnprotectPinBit);
  SetBits(GpioOutputEnable, kUnprotectPinBit);
  SetBits(kUnprotectFlagRegister1, kRegisterBit0);
  SetBits(kUnprotectFlagRegister2, kRegisterBit0);
  return taken();
}

}  // namespace torvane::flash
