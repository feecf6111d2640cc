// UTF-16 text of the Windows interfaces to the program's narrow texts and back.
#pragma once

#include <string>
#include <string_view>

namespace torvane::platform::windows {

std::string Utf16ToUtf8(std::wstring_view text);
// In the system's ANSI code page (characters it lacks become '?').
std::string Utf16ToAnsi(std::wstring_view text);
std::wstring Utf8ToUtf16(std::string_view text);  // invalid sequences become U+FFFD

}  // namespace torvane::platform::windows
