// Pictures of windows as PNG files (the screenshots of the README).
#pragma once

#include <windows.h>

#include <filesystem>

namespace torvane::windows {

// The window as it is on the screen, frame and caption included, saved as an RGB PNG file.
bool SaveWindowPicture(HWND window, const std::filesystem::path& file);

}  // namespace torvane::windows
