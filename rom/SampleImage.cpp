/*
 * Builds a synthetic 131072-byte ROM image from a set of parameters, and turns command-line
 * arguments into those parameters. BuildSampleImage first checks lengths and header alignment. It
 * then lists every byte range it will write as a piece and refuses any piece that lies outside the
 * image or overlaps another. Only then does it fill the bytes: code-like random stretches, the
 * zeroed header block, the signature, header fields, information texts and pin byte. Last, it
 * passes the bytes through RomImage::Replace and ApplyIdentity, so the identity and checksum are
 * written by the same patching the dialog uses. ParseSampleImageArguments fills SampleImageParams
 * from options, and SampleImageOptionsHelp prints their defaults.
 */
#include "rom/SampleImage.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "rom/FlashLayout.h"
#include "rom/RomImage.h"
#include "rom/Utf.h"

namespace torvane::rom {
namespace {

constexpr std::uint8_t kBlank = 0xFF;
// The first 512 bytes are zeroed before the header goes in; the first code region starts exactly
// here, so the zeroing never erases code-like bytes.
constexpr std::uint32_t kHeaderBlockEnd = 0x200;
constexpr std::uint32_t kFieldAlignment = 256;
// The identity block's fields end with the name area.
constexpr std::uint32_t kIdentityFieldsEnd = IdentityLayout::NameOffset + kNameBufferSize;

// Code-like content, one stretch in each 64 KiB half.
struct Region {
  std::uint32_t begin;
  std::uint32_t end;
};
// Everything outside these two stretches, and the gaps left inside them, stays 0xFF.
constexpr Region kCodeRegions[] = {{0x0200, 0x7400}, {0x10000, 0x16C00}};

// A piece the builder places; pieces may not overlap one another.
struct Piece {
  std::uint64_t begin;
  std::uint64_t end;
  std::string what;
};

class XorShift32 {
 public:
  // A zero state would make every later shift-xor yield zero, so seed 0 is taken as 1.
  explicit XorShift32(std::uint32_t seed) : state_(seed != 0 ? seed : 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_;
};

// Routines of random bytes separated by runs of 0xFF, half of them none, some long enough to blank
// several whole 8-byte groups.
void FillCodeLike(std::vector<std::uint8_t>& bytes, const Region& region, XorShift32& random) {
  std::uint32_t at = region.begin;
  while (at < region.end) {
    // Each routine is 24 to 383 random bytes; the last one is cut short at the region's end.
    const std::uint32_t routine = 24 + random.Next() % 360;
    for (std::uint32_t i = 0; i < routine && at < region.end; ++i, ++at) {
      bytes[at] = static_cast<std::uint8_t>(random.Next() & 0xFF);
    }
    // Gap values 0 to 3 leave no blank run; 4 and 5 skip 1 to 7 bytes, 6 skips 8 to 64, and 7
    // skips 64 to 512. Skipped bytes keep their 0xFF. A skip may carry `at` past region.end, which
    // just ends the loop without writing.
    const std::uint32_t gap = random.Next() % 8;
    if (gap == 4 || gap == 5) {
      at += 1 + random.Next() % 7;
    } else if (gap == 6) {
      at += 8 + random.Next() % 57;
    } else if (gap == 7) {
      at += 64 + random.Next() % 449;
    }
  }
}

void PutBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  // Most significant byte first: 0x00001200 is stored as 00 00 12 00, the form whose fourth byte
  // is 0.
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void PutText(std::vector<std::uint8_t>& bytes, std::uint32_t at, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    // Callers check the text against `width` beforehand; shorter texts are padded with zero bytes
    // up to the width.
    bytes[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

bool PrintableAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// An empty byte vector together with the message means no image was built.
SampleImage Problem(std::string text) { return SampleImage{{}, std::move(text)}; }

}  // namespace

SampleImage BuildSampleImage(const SampleImageParams& params) {
  if (params.deviceName.size() > kMaxNameUnits) return Problem("the device name is longer than 31 characters");
  if (params.InfoTag.size() > kInfoTagSize) return Problem("the information tag is longer than 5 bytes");
  for (const std::string* field : {&params.InfoField1, &params.InfoField2, &params.InfoField3}) {
    if (field->size() > kInfoFieldSize) return Problem("an information field is longer than 10 bytes");
  }
  for (std::uint32_t value : {params.identityOffset, params.identityLength, params.crcBlockOffset}) {
    // Multiples of 256 are exactly the values whose fourth big-endian byte is 0, which the header
    // rule requires.
    if (value % kFieldAlignment != 0) return Problem("header fields must be multiples of 256, not " + Hex(value));
  }

  // Bounds are 64-bit so that an offset near 2^32 plus a field offset cannot wrap around and slip
  // past the range check. Ranges are half-open, end exclusive.
  std::vector<Piece> pieces{
      {0, kRomSignature.size(), "the signature"},
      {kIdentityOffsetField, kIdentityOffsetField + kHeaderFieldSize, "a header field"},
      {kIdentityLengthField, kIdentityLengthField + kHeaderFieldSize, "a header field"},
      {kCrcBlockOffsetField, kCrcBlockOffsetField + kHeaderFieldSize, "a header field"},
      {std::uint64_t{params.identityOffset} + IdentityLayout::VidOffset,
       std::uint64_t{params.identityOffset} + IdentityLayout::PidOffset + 2, "the vendor and product ids"},
      {std::uint64_t{params.identityOffset} + IdentityLayout::NameOffset,
       std::uint64_t{params.identityOffset} + kIdentityFieldsEnd, "the device-name area"},
      {std::uint64_t{params.crcBlockOffset} + IdentityLayout::CrcOffset,
       std::uint64_t{params.crcBlockOffset} + IdentityLayout::CrcOffset + 2, "the checksum"},
  };
  struct Text {
    std::uint32_t at;
    const std::string* text;
    std::size_t width;
  };
  std::vector<Text> texts;
  // A chip id may appear in either table, both or neither. Only a field's start address is
  // compared to drop duplicates, so two fields at different addresses that partly overlap are both
  // kept and then refused by the overlap check.
  for (const auto& place : {FindExportInfoAddresses(params.chipId), FindVersionInfoAddresses(params.chipId)}) {
    if (!place) continue;
    const Text here[] = {{place->InfoTag, &params.InfoTag, kInfoTagSize},
                         {place->InfoField1, &params.InfoField1, kInfoFieldSize},
                         {place->InfoField2, &params.InfoField2, kInfoFieldSize},
                         {place->InfoField3, &params.InfoField3, kInfoFieldSize}};
    for (const Text& text : here) {
      // Where both tables agree, the field is placed once.
      if (std::none_of(texts.begin(), texts.end(), [&](const Text& t) { return t.at == text.at; })) {
        texts.push_back(text);
        pieces.push_back({text.at, text.at + text.width, "an information field at " + Hex(text.at)});
      }
    }
  }
  const std::uint32_t pinAddress = PinConfigAddress(params.chipId);
  pieces.push_back({pinAddress, pinAddress + 1u, "the pin-configuration byte"});

  // Each pair is tested once. The out-of-image test for a piece runs before its overlap tests, so
  // the reported message names the first fault found in list order.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].end > kRomSize) return Problem(pieces[i].what + " lies outside the image");
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      // Touching ranges such as [0,4) and [4,8) do not count as overlapping.
      if (pieces[i].begin < pieces[j].end && pieces[j].begin < pieces[i].end) {
        return Problem(pieces[i].what + " overlaps " + pieces[j].what);
      }
    }
  }

  std::vector<std::uint8_t> bytes(kRomSize, kBlank);
  // The generator is seeded only from params.seed, so equal parameters produce byte-identical
  // images.
  XorShift32 random(params.seed);
  for (const Region& region : kCodeRegions) FillCodeLike(bytes, region, random);

  // The header fields at 367, 371 and 391 lie inside this zeroed block.
  std::fill(bytes.begin(), bytes.begin() + kHeaderBlockEnd, std::uint8_t{0});
  std::copy(kRomSignature.begin(), kRomSignature.end(), bytes.begin());
  PutBigEndian32(bytes, kIdentityOffsetField, params.identityOffset);
  PutBigEndian32(bytes, kIdentityLengthField, params.identityLength);
  PutBigEndian32(bytes, kCrcBlockOffsetField, params.crcBlockOffset);
  // This clears the whole identity area from its start through the name area; the piece check has
  // already confirmed that its end lies inside the image.
  std::fill_n(bytes.begin() + params.identityOffset, kIdentityFieldsEnd, std::uint8_t{0});
  std::fill_n(bytes.begin() + params.crcBlockOffset + IdentityLayout::CrcOffset, 2, std::uint8_t{0});
  // Texts go in after the zero fills. A text lying in the cleared identity bytes before +6, which
  // is not a piece, would otherwise be wiped out.
  for (const Text& text : texts) PutText(bytes, text.at, *text.text, text.width);
  bytes[pinAddress] = params.pinConfig;

  // The identity goes in last, through the same patching as the dialog's, so the checksum covers the
  // finished range.
  RomImage image;
  // Replace parses the header just written. Layouts the header rule refuses, such as a checksum
  // inside its own range or a range running past the image, come back through ApplyIdentity's
  // problem message, because ApplyIdentity refuses an image that has no layout.
  image.Replace(ImageBytes(bytes.data(), kRomSize), {});
  // Every other write comes before this point, so information fields or the pin byte inside the
  // checksummed range are covered by the checksum.
  const ApplyResult applied = ApplyIdentity(image, params.vendorId, params.productId, params.deviceName);
  if (!applied.applied) return Problem(applied.problem);
  return SampleImage{std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().end()), {}};
}

namespace {

// 1 to `maxDigits` hexadecimal digits and nothing else, after the 0x that people type out of habit.
std::optional<std::uint32_t> ParseHex(std::string text, std::size_t maxDigits) {
  // A bare "0x" becomes empty and is refused. "0X1a2" yields 0x1A2.
  if (text.starts_with("0x") || text.starts_with("0X")) text.erase(0, 2);
  // Capping the digit count bounds the value: 4 digits give at most 0xFFFF and 2 digits at most
  // 0xFF, so the callers' narrowing casts lose nothing.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::optional<SampleImageCommand> ParseSampleImageArguments(std::span<const std::string> args, std::string& error) {
  SampleImageCommand command;
  SampleImageParams& p = command.params;
  bool haveOutput = false;
  // Any argument not starting with "--" is taken as the output path. An option without "=" takes
  // the next argument as its value, even when that argument starts with "--".
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    if (option == "-h" || option == "--help") {
      command.help = true;
      continue;
    }
    if (option.rfind("--", 0) != 0) {
      if (haveOutput) {
        error = "more than one output file: " + option;
        return std::nullopt;
      }
      // The argument's bytes are read as UTF-8 through u8string rather than through the native
      // narrow encoding.
      command.output = std::filesystem::path(std::u8string(option.begin(), option.end()));
      haveOutput = true;
      continue;
    }
    std::string value;
    if (const std::size_t equals = option.find('='); equals != std::string::npos) {
      value = option.substr(equals + 1);
      // The option is cut back to its name so that the comparisons below see "--vid" and not
      // "--vid=1234".
      option.resize(equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = option + " needs a value";
      return std::nullopt;
    }
    auto hexOption = [&](std::size_t digits) -> std::optional<std::uint32_t> {
      const auto parsed = ParseHex(value, digits);
      if (!parsed) error = option + " takes 1 to " + std::to_string(digits) + " hexadecimal digits, not \"" + value + "\"";
      return parsed;
    };
    auto textOption = [&](std::string& into, std::size_t width) {
      if (value.size() > width || !PrintableAscii(value)) {
        error = option + " takes printable ASCII of at most " + std::to_string(width) + " bytes, not \"" + value + "\"";
        return false;
      }
      into = value;
      return true;
    };
    if (option == "--vid" || option == "--pid") {
      const auto parsed = hexOption(4);
      if (!parsed) return std::nullopt;
      (option == "--vid" ? p.vendorId : p.productId) = static_cast<std::uint16_t>(*parsed);
    } else if (option == "--chip-id" || option == "--pin-config") {
      const auto parsed = hexOption(2);
      if (!parsed) return std::nullopt;
      (option == "--chip-id" ? p.chipId : p.pinConfig) = static_cast<std::uint8_t>(*parsed);
    } else if (option == "--name") {
      const std::optional<std::u16string> name = Utf8ToUtf16(value);
      if (!name) {
        error = "--name is not valid UTF-8";
        return std::nullopt;
      }
      // The limit counts UTF-16 code units, as the name descriptor stores them, so a character
      // outside the Basic Multilingual Plane counts as two.
      if (name->size() > kMaxNameUnits) {
        error = "--name takes at most 31 characters (UTF-16 code units), not " + std::to_string(name->size());
        return std::nullopt;
      }
      p.deviceName = *name;
    } else if (option == "--tag") {
      if (!textOption(p.InfoTag, kInfoTagSize)) return std::nullopt;
    } else if (option == "--field1") {
      if (!textOption(p.InfoField1, kInfoFieldSize)) return std::nullopt;
    } else if (option == "--field2") {
      if (!textOption(p.InfoField2, kInfoFieldSize)) return std::nullopt;
    } else if (option == "--field3") {
      if (!textOption(p.InfoField3, kInfoFieldSize)) return std::nullopt;
    } else {
      error = "unknown option " + option;
      return std::nullopt;
    }
  }
  // A help request alone needs no output file; any other option given with it is still checked.
  if (!haveOutput && !command.help) {
    error = "no output file given";
    return std::nullopt;
  }
  return command;
}

std::string SampleImageOptionsHelp() {
  // The defaults shown come from a default-constructed SampleImageParams, so the help text stays
  // in line with it.
  const SampleImageParams d;
  auto hex = [](unsigned value, int digits) {
    char text[16];
    // The digit count sets the zero-padded width: a value of 0x0c with 2 digits prints as "0c".
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return std::string(text);
  };
  return "  OUTPUT              the image file to write (131072 bytes; replaced atomically)\n"
         "  --vid HEX           vendor id, 1 to 4 hex digits (default " + hex(d.vendorId, 4) + ")\n"
         "  --pid HEX           product id, 1 to 4 hex digits (default " + hex(d.productId, 4) + ")\n"
         "  --name TEXT         device name, at most 31 characters (default \"" + Utf16ToUtf8(d.deviceName) + "\")\n"
         "  --chip-id HEX       controller chip id whose addresses the information fields and the\n"
         "                      pin-configuration byte take (default " + hex(d.chipId, 2) + ")\n"
         "  --pin-config HEX    pin-configuration byte (default " + hex(d.pinConfig, 2) +
         ": the write-protect pin driven high)\n"
         "  --tag TEXT          information tag, at most 5 bytes (default " + d.InfoTag + ")\n"
         "  --field1 TEXT       information field 1, at most 10 bytes (default " + d.InfoField1 + ")\n"
         "  --field2 TEXT       information field 2, at most 10 bytes (default " + d.InfoField2 + ")\n"
         "  --field3 TEXT       information field 3, at most 10 bytes (default " + d.InfoField3 + ")\n"
         "  Shorter texts are padded with zero bytes.\n";
}

}  // namespace torvane::rom
