/*
 * Measures and cuts UTF-8 text in terminal columns, decoding one character at a time and counting
 * two columns for the code points in IsWide's ranges and one for any other. A lead byte whose
 * sequence would run past the end counts as a single one-column character.
 */
#include "cli/Terminal.h"

#include <cstdint>

namespace torvane::cli {

namespace {

// One UTF-8 character at `at`: its length in bytes (1 for a stray byte) and its code point.
std::size_t NextCharacter(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (byte >= 0xF0) length = 4;
  else if (byte >= 0xE0) length = 3;
  else if (byte >= 0xC0) length = 2;
  if (at + length > text.size()) length = 1;
  // The lead byte keeps its low 7 - length bits: for the two bytes 0xC3 0xA9 that is 0x03, then
  // (0x03 << 6) | 0x29 gives 0xE9.
  code = length == 1 ? std::uint32_t{byte} : std::uint32_t{byte} & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return length;
}

bool IsWide(std::uint32_t code) {
  return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
         (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
         (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    at += NextCharacter(text, at, code);
    width += IsWide(code) ? 2u : 1u;
  }
  return width;
}

std::string FitToWidth(std::string_view text, std::size_t columns) {
  std::size_t width = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint32_t code = 0;
    const std::size_t length = NextCharacter(text, at, code);
    const std::size_t w = IsWide(code) ? 2u : 1u;
    // A wide character that would pass the limit is left out whole: after four columns with a
    // limit of 5, a two-column character stops the cut at 4.
    if (width + w > columns) break;
    width += w;
    at += length;
  }
  return std::string(text.substr(0, at));
}

}  // namespace torvane::cli
