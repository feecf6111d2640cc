/*
 * Holds the identification knowledge DetectFlashType relies on. One table lists the known parts by
 * identification opcode and answer pattern. A second gives the erase sequence of some families. A
 * third maps an opcode plus the first answer byte to a family. FamilyFor, FindPart and
 * EraseSequenceOf each scan their table linearly and take the first match. The span accessors
 * expose the same constant arrays, so pointers into them stay valid for the whole program.
 */
#include "flash/FlashParts.h"

#include <algorithm>

namespace torvane::flash {

namespace {

constexpr std::uint32_t KiB = 1024;
// Short alias for the wildcard so the rows stay readable; a position holding it is not compared.
constexpr std::uint16_t X = kAnyByte;
// Stored as the note of the two 0xD7 rows only; every row built through Part has an empty note.
constexpr std::string_view kPageOrganised =
    "a page-organised flash: this tool has no erase or program sequence for it (its status read 0xD7 is all it "
    "answers)";

// Builds a row with an empty note; programming defaults to Page, so only the 0xBF rows state
// AutoIncrement.
constexpr FlashPart Part(std::string_view name, std::uint8_t opcode, std::array<std::uint16_t, 3> answer,
                         std::uint8_t sfType, std::uint8_t sfModel, std::uint32_t size,
                         Programming programming = Programming::Page) {
  return FlashPart{name, opcode, answer, sfType, sfModel, size, programming, {}};
}

// Sizes follow the capacity byte of the JEDEC answer (0x10 = 64 KiB, 0x11 = 128 KiB, ...) and the device
// codes of the older commands; where neither tells the size for certain it is left 0.
constexpr FlashPart kParts[] = {
    // JEDEC answer (0x9F): manufacturer, memory type, capacity.
    Part("c22010", 0x9F, {0xC2, 0x20, 0x10}, 1, 1, 64 * KiB),
    Part("c22011", 0x9F, {0xC2, 0x20, 0x11}, 1, 2, 128 * KiB),
    Part("c22012", 0x9F, {0xC2, 0x20, 0x12}, 1, 3, 256 * KiB),
    Part("c22013", 0x9F, {0xC2, 0x20, 0x13}, 1, 4, 512 * KiB),
    Part("c22014", 0x9F, {0xC2, 0x20, 0x14}, 1, 5, 1024 * KiB),
    Part("c22015", 0x9F, {0xC2, 0x20, 0x15}, 1, 6, 2048 * KiB),
    Part("c22016", 0x9F, {0xC2, 0x20, 0x16}, 1, 7, 4096 * KiB),
    Part("c22017", 0x9F, {0xC2, 0x20, 0x17}, 1, 8, 8192 * KiB),
    Part("202010", 0x9F, {0x20, 0x20, 0x10}, 2, 0x10, 64 * KiB),
    Part("202011", 0x9F, {0x20, 0x20, 0x11}, 2, 0x11, 128 * KiB),
    Part("1f6604", 0x9F, {0x1F, 0x66, 0x04}, 5, 0x30, 0),
    Part("1f6601", 0x9F, {0x1F, 0x66, 0x01}, 5, 0, 128 * KiB),
    Part("ef2014", 0x9F, {0xEF, 0x20, 0x14}, 7, 0x73, 1024 * KiB),
    Part("ef2015", 0x9F, {0xEF, 0x20, 0x15}, 7, 0x74, 2048 * KiB),
    Part("ef2016", 0x9F, {0xEF, 0x20, 0x16}, 7, 0x75, 4096 * KiB),
    Part("ef3010", 0x9F, {0xEF, 0x30, 0x10}, 7, 0, 64 * KiB),
    Part("ef3011", 0x9F, {0xEF, 0x30, 0x11}, 7, 0x78, 128 * KiB),
    Part("ef3012", 0x9F, {0xEF, 0x30, 0x12}, 7, 0x79, 256 * KiB),
    Part("ef3013", 0x9F, {0xEF, 0x30, 0x13}, 7, 0x7A, 512 * KiB),
    Part("ef3014", 0x9F, {0xEF, 0x30, 0x14}, 7, 0x7B, 1024 * KiB),
    // The third byte of this family is not examined.
    Part("9d7b", 0x9F, {0x9D, 0x7B, X}, 8, 0x80, 64 * KiB),
    Part("9d7c", 0x9F, {0x9D, 0x7C, X}, 8, 0x81, 128 * KiB),
    Part("9d7d", 0x9F, {0x9D, 0x7D, X}, 8, 0x82, 256 * KiB),
    Part("9d7e", 0x9F, {0x9D, 0x7E, X}, 8, 0x83, 512 * KiB),
    // The memory type of this family is not examined.
    Part("37xx12", 0x9F, {0x37, X, 0x12}, 10, 0x95, 256 * KiB),
    Part("37xx22", 0x9F, {0x37, X, 0x22}, 10, 0x94, 0),
    Part("37xx11", 0x9F, {0x37, X, 0x11}, 10, 0x93, 128 * KiB),
    Part("37xx21", 0x9F, {0x37, X, 0x21}, 10, 0x92, 0),
    Part("37xx10", 0x9F, {0x37, X, 0x10}, 10, 0x91, 64 * KiB),
    Part("37xx20", 0x9F, {0x37, X, 0x20}, 10, 0x90, 0),
    // Found by the second JEDEC read only; the family stays 0.
    Part("c84010", 0x9F, {0xC8, 0x40, 0x10}, 0, 0xA3, 64 * KiB),
    Part("c84011", 0x9F, {0xC8, 0x40, 0x11}, 0, 0xA2, 128 * KiB),
    Part("c84012", 0x9F, {0xC8, 0x40, 0x12}, 0, 0xA1, 256 * KiB),
    Part("c84013", 0x9F, {0xC8, 0x40, 0x13}, 0, 0xA0, 512 * KiB),
    // Manufacturer and device (0x15).
    Part("1f65", 0x15, {0x1F, 0x65, X}, 4, 0x20, 64 * KiB),
    Part("1f60", 0x15, {0x1F, 0x60, X}, 4, 0x21, 128 * KiB),
    Part("1f63", 0x15, {0x1F, 0x63, X}, 4, 0x22, 256 * KiB),
    Part("1f64", 0x15, {0x1F, 0x64, X}, 4, 0x23, 512 * KiB),
    // Status of the page-organised family (0xD7): the second byte decides.
    FlashPart{"page-d7-0c", 0xD7, {X, 0x0C, X}, 6, 0x40, 0, Programming::Page, kPageOrganised},
    FlashPart{"page-d7-1c", 0xD7, {X, 0x1C, X}, 6, 0x41, 0, Programming::Page, kPageOrganised},
    // Manufacturer and device (0x90 after three address bytes). The 0xBF parts program one byte per 0x02.
    Part("bf48", 0x90, {0xBF, 0x48, X}, 3, 0x50, 64 * KiB, Programming::AutoIncrement),
    Part("bf49", 0x90, {0xBF, 0x49, X}, 3, 0x51, 128 * KiB, Programming::AutoIncrement),
    Part("ef10", 0x90, {0xEF, 0x10, X}, 7, 0x70, 128 * KiB),
    Part("ef11", 0x90, {0xEF, 0x11, X}, 7, 0x71, 256 * KiB),
    Part("ef12", 0x90, {0xEF, 0x12, X}, 7, 0x72, 512 * KiB),
    Part("ef13", 0x90, {0xEF, 0x13, X}, 7, 0x73, 1024 * KiB),
    Part("ef14", 0x90, {0xEF, 0x14, X}, 7, 0x74, 2048 * KiB),
    Part("ef15", 0x90, {0xEF, 0x15, X}, 7, 0x75, 4096 * KiB),
    Part("ef32", 0x90, {0xEF, 0x32, X}, 7, 0x76, 0),
    Part("ef42", 0x90, {0xEF, 0x42, X}, 7, 0x77, 0),
    Part("c205", 0x90, {0xC2, 0x05, X}, 1, 1, 64 * KiB),
    Part("c210", 0x90, {0xC2, 0x10, X}, 1, 2, 128 * KiB),
    Part("c211", 0x90, {0xC2, 0x11, X}, 1, 3, 256 * KiB),
    Part("c212", 0x90, {0xC2, 0x12, X}, 1, 4, 512 * KiB),
    Part("c213", 0x90, {0xC2, 0x13, X}, 1, 5, 1024 * KiB),
    Part("c214", 0x90, {0xC2, 0x14, X}, 1, 6, 2048 * KiB),
    Part("c215", 0x90, {0xC2, 0x15, X}, 1, 7, 4096 * KiB),
    Part("c216", 0x90, {0xC2, 0x16, X}, 1, 8, 8192 * KiB),
    // Signature (0xAB after three address bytes).
    Part("ab05", 0xAB, {0x05, X, X}, 2, 0x10, 64 * KiB),
    Part("ab10", 0xAB, {0x10, X, X}, 2, 0x11, 128 * KiB),
    Part("9d7b", 0xAB, {0x9D, 0x7B, X}, 8, 0x80, 64 * KiB),
    Part("9d7c", 0xAB, {0x9D, 0x7C, X}, 8, 0x81, 128 * KiB),
    Part("9d7d", 0xAB, {0x9D, 0x7D, X}, 8, 0x82, 256 * KiB),
    Part("9d7e", 0xAB, {0x9D, 0x7E, X}, 8, 0x83, 512 * KiB),
};

// Families not listed here, such as 0, 1, 5, 6 and 0xFF, get WriteEnable60 from EraseSequenceOf.
constexpr FlashFamily kFamilies[] = {
    {2, EraseSequence::WriteEnableC7},  {7, EraseSequence::WriteEnableC7},
    {8, EraseSequence::WriteEnableC7},  {10, EraseSequence::WriteEnableC7},
    {3, EraseSequence::StatusEnableThen60}, {4, EraseSequence::Held62},
};

// Each opcode and first-byte pair appears once, so order does not matter. 0xC8 is absent, which
// leaves it to the second JEDEC read, and 0xD7 is absent because DetectFlashType takes its family
// from the matched part row.
constexpr FamilyAnswer kFamilyAnswers[] = {
    {0x9F, 0xC2, 1}, {0x9F, 0x20, 2}, {0x9F, 0x1F, 5}, {0x9F, 0xEF, 7}, {0x9F, 0x9D, 8}, {0x9F, 0x37, 10},
    {0x15, 0x1F, 4},
    {0x90, 0xBF, 3}, {0x90, 0xEF, 7}, {0x90, 0xC2, 1},
    {0xAB, 0x05, 2}, {0xAB, 0x10, 2}, {0xAB, 0x9D, 8},
};

}  // namespace

std::span<const FlashPart> FlashPartTable() { return kParts; }
std::span<const FlashFamily> FlashFamilyTable() { return kFamilies; }
std::span<const FamilyAnswer> FamilyAnswerTable() { return kFamilyAnswers; }

// On a miss, sfType is left as it was. DecideByJedec relies on this when it passes
// selection.SFType directly.
bool FamilyFor(std::uint8_t opcode, std::uint8_t firstByte, std::uint8_t& sfType) {
  for (const FamilyAnswer& f : kFamilyAnswers) {
    if (f.opcode == opcode && f.firstByte == firstByte) {
      sfType = f.sfType;
      return true;
    }
  }
  return false;
}

// Rows are tried in table order, and the opcode separates rows with the same answer. For example,
// "9d7b" appears under both 0x9F and 0xAB. For opcode 0x15 with answer {0x1F, 0x60}, row "1f65"
// fails on the second byte, and "1f60" matches because its third position is a wildcard. That
// yields family 4, model 0x21.
const FlashPart* FindPart(std::uint8_t opcode, std::span<const std::uint8_t> received) {
  for (const FlashPart& part : kParts) {
    if (part.opcode != opcode) continue;
    bool matches = true;
    for (std::size_t i = 0; i < part.answer.size() && matches; ++i) {
      if (part.answer[i] == kAnyByte) continue;
      // A position with a real value beyond the received bytes fails the row rather than reading
      // past the span.
      matches = i < received.size() && received[i] == part.answer[i];
    }
    // The first row whose compared positions all agree wins; later rows with the same pattern are
    // never reached.
    if (matches) return &part;
  }
  return nullptr;
}

EraseSequence EraseSequenceOf(std::uint8_t sfType) {
  for (const FlashFamily& family : kFamilies) {
    if (family.sfType == sfType) return family.erase;
  }
  // The default for any family without its own row, including 0 and the unknown JEDEC family 0xFF.
  return EraseSequence::WriteEnable60;
}

std::string DescribePart(const FlashPart& part) {
  std::string text(part.name);
  // Rows whose size was left 0 read, for example, "ef32 (size not known)".
  if (part.sizeBytes == 0) return text + " (size not known)";
  // Integer division; every listed size is a whole number of KiB, so 128 * 1024 bytes gives
  // "c22011 (128 KiB)".
  return text + " (" + std::to_string(part.sizeBytes / KiB) + " KiB)";
}

}  // namespace torvane::flash
