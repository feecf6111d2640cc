/*
 * Converts between UTF-16 and narrow text with the Windows conversion calls, each in two passes: a
 * first call with no buffer asks for the output length, and a second fills a string of exactly
 * that size.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

namespace torvane::platform::windows {
namespace {

std::string Narrow(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // The exact input length is passed instead of -1, so no terminating zero is counted and none
  // ends up inside the result.
  const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  // A failed size query gives an empty string, so callers cannot tell a conversion failure from
  // empty input.
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::string Utf16ToUtf8(std::wstring_view text) { return Narrow(CP_UTF8, text); }
std::string Utf16ToAnsi(std::wstring_view text) { return Narrow(CP_ACP, text); }

std::wstring Utf8ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
  return out;
}

}  // namespace torvane::platform::windows
