/*
 * Builds a multi-image .ico file from one picture. MakeIconFile takes each format from
 * IconImageFormats, has Image render the picture at that size with RenderShapes and encode it as a
 * DIB (header, palette, colour rows, AND-mask rows), then writes the 6-byte directory header, one
 * 16-byte entry per image with its byte offset, and the images in the same order. The 4- and 8-bit
 * images are quantized to a fixed palette by picking the closest entry. Put16 and Put32 write
 * every number little-endian.
 */
#include "windows/resources/IconFile.h"

#include <array>

#include "windows/resources/Raster.h"

namespace torvane::windows {
namespace {

using resources::Rgba;

// Low byte first, so Put32(out, 40) yields 28 00 00 00.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, unsigned value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// DIB rows are padded to whole 32-bit words: a width of 24 at 4 bits is 96 bits, (96+31)/32 = 3
// words, 12 bytes; a 16-pixel mask row at 1 bit is 4 bytes.
std::size_t RowBytes(int width, int bitCount) {
  return static_cast<std::size_t>(((width * bitCount + 31) / 32) * 4);
}

// The 16 colours of the standard palette; 256 colours: a 6 x 6 x 6 cube, then 40 greys.
std::vector<Rgba> Palette(int bitCount) {
  std::vector<Rgba> palette;
  if (bitCount == 4) {
    constexpr std::array<std::array<std::uint8_t, 3>, 16> kStandard{{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},
                                                                     {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
                                                                     {0, 128, 128},   {192, 192, 192}, {128, 128, 128},
                                                                     {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
                                                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255},
                                                                     {255, 255, 255}}};
    for (const auto& c : kStandard) palette.push_back(Rgba{c[0], c[1], c[2], 255});
    return palette;
  }
  // Steps of 51 span 0 to 255 in six levels, giving 216 entries before the greys.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette.push_back(Rgba{static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                               static_cast<std::uint8_t>(b * 51), 255});
  // Adds the 40 greys needed to reach 256, from 8 up to 8 + 39 * 6 = 242.
  for (int i = 0; palette.size() < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(8 + i * 6);
    palette.push_back(Rgba{v, v, v, 255});
  }
  return palette;
}

// Squared RGB distance with alpha ignored; on a tie the lower index wins because only a strictly
// smaller distance replaces it.
std::size_t Nearest(const std::vector<Rgba>& palette, Rgba c) {
  std::size_t best = 0;
  int bestDistance = 1 << 30;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = palette[i].r - c.r;
    const int dg = palette[i].g - c.g;
    const int db = palette[i].b - c.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// One image: BITMAPINFOHEADER (height doubled for the mask), palette, colour rows, mask rows.
std::vector<std::uint8_t> Image(const resources::Picture& picture, IconImageFormat format) {
  const RasterImage raster = RenderShapes(picture, format.size, format.size);
  const int n = format.size;
  std::vector<std::uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<unsigned>(n));
  // The doubled height covers the colour rows and the mask rows that follow them.
  Put32(out, static_cast<unsigned>(2 * n));
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(format.bitCount));
  // This and the five zeros after it are the compression, image size, both resolutions, colours
  // used and colours important fields.
  Put32(out, 0);  // BI_RGB
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);

  // A 32-bit image has no colour table; the other depths write each entry as blue, green, red,
  // then a zero byte.
  const std::vector<Rgba> palette = format.bitCount == 32 ? std::vector<Rgba>{} : Palette(format.bitCount);
  for (const Rgba& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  const std::size_t colourRow = RowBytes(n, format.bitCount);
  // DIB rows are stored bottom-up, so the raster's last row goes first.
  for (int y = n - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(colourRow, 0);
    for (int x = 0; x < n; ++x) {
      const Rgba c = raster.At(x, y);
      const auto ux = static_cast<std::size_t>(x);
      if (format.bitCount == 32) {
        row[4 * ux] = c.b;
        row[4 * ux + 1] = c.g;
        row[4 * ux + 2] = c.r;
        row[4 * ux + 3] = c.a;
      } else if (c.a >= 128) {
        const std::size_t index = Nearest(palette, c);
        if (format.bitCount == 8) {
          row[ux] = static_cast<std::uint8_t>(index);
        } else {
          // Two pixels per byte with the even x in the high nibble: x = 3 goes into the low nibble
          // of byte 1.
          row[ux / 2] = static_cast<std::uint8_t>(row[ux / 2] | (x % 2 == 0 ? index << 4 : index));
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // The mask: set bits are transparent. A 32-bit image takes its transparency from alpha as well.
  const std::size_t maskRow = RowBytes(n, 1);
  for (int y = n - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskRow, 0);
    for (int x = 0; x < n; ++x) {
      // Bit 7 holds the leftmost pixel of each byte: x = 10 sets 0x20 in byte 1.
      if (raster.At(x, y).a < 128) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

// Three depths times four sizes plus the 256-pixel image gives 13 formats, ordered by depth, then
// by size.
std::vector<IconImageFormat> IconImageFormats() {
  std::vector<IconImageFormat> formats;
  for (int bits : {4, 8, 32})
    for (int size : {16, 24, 32, 48}) formats.push_back({size, bits});
  formats.push_back({256, 32});
  return formats;
}

std::vector<std::uint8_t> MakeIconFile(const resources::Picture& picture) {
  const std::vector<IconImageFormat> formats = IconImageFormats();
  std::vector<std::vector<std::uint8_t>> images;
  for (const IconImageFormat& f : formats) images.push_back(Image(picture, f));

  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // icons
  Put16(out, static_cast<unsigned>(formats.size()));
  // The first image starts after the 6-byte header and 16 bytes per entry: 6 + 16 * 13 = 214.
  std::size_t offset = 6 + 16 * formats.size();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const IconImageFormat& f = formats[i];
    // One byte cannot hold 256, so a zero width and height stand for it.
    out.push_back(static_cast<std::uint8_t>(f.size >= 256 ? 0 : f.size));
    out.push_back(static_cast<std::uint8_t>(f.size >= 256 ? 0 : f.size));
    // The colour count is 16 only for 4-bit images; 0 for 8- and 32-bit ones.
    out.push_back(static_cast<std::uint8_t>(f.bitCount == 4 ? 16 : 0));
    out.push_back(0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(f.bitCount));
    Put32(out, static_cast<unsigned>(images[i].size()));
    Put32(out, static_cast<unsigned>(offset));
    offset += images[i].size();
  }
  // The images are appended in entry order, so each entry's offset points at its own image.
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace torvane::windows
