// The application icon as an .ico file for the programs' resources: the icon picture at 16, 24, 32 and
// 48 pixels in 16 colours, 256 colours and 32-bit colour, and at 256 pixels in 32-bit colour.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/Pictures.h"

namespace torvane::windows {

struct IconImageFormat {
  int size;      // pixels, square
  int bitCount;  // 4, 8 or 32
};

// The images in the order the file lists them.
std::vector<IconImageFormat> IconImageFormats();

// The whole .ico file (ICONDIR, its entries, then each image as a bottom-up DIB with its AND mask).
std::vector<std::uint8_t> MakeIconFile(const resources::Picture& picture);

}  // namespace torvane::windows
