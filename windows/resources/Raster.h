// The program's pictures (resources/Pictures.h) drawn in software: each shape's coverage sampled 4 x 4
// times per pixel and blended over what lies beneath. The icon is made of such shapes only; the
// logo's text is drawn afterwards by the dialog host in its own font.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/Pictures.h"

namespace torvane::windows {

struct RasterImage {
  int width = 0;
  int height = 0;
  std::vector<resources::Rgba> pixels;  // row by row from the top, straight (not premultiplied) alpha

  const resources::Rgba& At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// The picture's shapes scaled to width x height pixels on a transparent ground; text shapes are left out.
RasterImage RenderShapes(const resources::Picture& picture, int width, int height);

// The same on an opaque ground of `background`.
RasterImage RenderShapesOn(const resources::Picture& picture, int width, int height, resources::Rgba background);

}  // namespace torvane::windows
