// What the tool knows about the serial-flash parts it may find beside the controller, one row per part:
// the identification command and answer that name it, the family (SFType) and part code (SfModel) the
// identification gives it, its size, and how it is programmed and protected. One row per family gives
// the chip-erase sequence. DetectFlashType decides family and part from these rows; the burn reads the
// size before anything is erased; write protection reads how the part programs.
//
// Part names are the answer bytes in hexadecimal ("c22011", "bf49"), as a bench would read them off a
// logic analyser. A size of 0 means the tool does not know the part's size: such a part goes on as any
// unknown part does.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torvane::flash {

// An answer byte the part's row does not examine.
constexpr std::uint16_t kAnyByte = 0x100;

enum class Programming : std::uint8_t {
  Page,           // 0x02 programs a run of bytes (a page at most): the controller's own default
  AutoIncrement,  // 0x02 programs one byte per command; a run needs the auto-increment opcode 0xAF
};

struct FlashPart {
  std::string_view name;
  std::uint8_t opcode;                   // identification command that answers: 0x9F, 0x15, 0xD7, 0x90, 0xAB
  std::array<std::uint16_t, 3> answer;   // bytes received after the opcode (and its dummy bytes); kAnyByte: any
  std::uint8_t sfType;                   // family the identification decides
  std::uint8_t sfModel;                  // part code it records (0: the identification names no part)
  std::uint32_t sizeBytes;               // 0: not known
  Programming programming;
  std::string_view unsupported;          // non-empty: why the tool cannot erase and program this part
};

// How a family's chip erase is sent.
enum class EraseSequence : std::uint8_t {
  WriteEnable60,       // write enable 0x06, chip erase 0x60 (also every family without a row)
  WriteEnableC7,       // write enable 0x06, chip erase 0xC7
  StatusEnableThen60,  // 0x50; status write 0x01 0x00; write enable 0x06; chip erase 0x60
  Held62,              // write enable 0x06; 0x62 with chip select held 2500 ms; 900 ms pause
};

struct FlashFamily {
  std::uint8_t sfType;
  EraseSequence erase;
};

// Which family an identification answer's first byte decides, by command (the signature command 0xAB
// names the family by its first byte as well).
struct FamilyAnswer {
  std::uint8_t opcode;
  std::uint8_t firstByte;
  std::uint8_t sfType;
};

std::span<const FlashPart> FlashPartTable();
std::span<const FlashFamily> FlashFamilyTable();
std::span<const FamilyAnswer> FamilyAnswerTable();

// The family `firstByte` decides for `opcode`; false when it decides none.
bool FamilyFor(std::uint8_t opcode, std::uint8_t firstByte, std::uint8_t& sfType);
// The first part row of `opcode` whose answer matches `received` (only as many bytes as given); null
// when none does.
const FlashPart* FindPart(std::uint8_t opcode, std::span<const std::uint8_t> received);
EraseSequence EraseSequenceOf(std::uint8_t sfType);

// "c22011 (128 KiB)" or "8c2014 (size not known)": how messages name a part.
std::string DescribePart(const FlashPart& part);

}  // namespace torvane::flash
