/*
 * Draws a picture's shapes into a pixel grid. Render fills the grid with a ground colour, then,
 * for each non-text shape in list order, tests 16 sample points per pixel with Inside and blends
 * the shape's fill over the pixel in proportion to the hits, so later shapes lie over earlier
 * ones. Sample points are scaled from pixels to picture units by picture.width / width and
 * picture.height / height. RenderShapes starts from transparent black; RenderShapesOn starts from
 * the given colour made opaque.
 */
#include "windows/resources/Raster.h"

#include <algorithm>
#include <cmath>

namespace torvane::windows {
namespace {

using resources::PictureShape;
using resources::Rgba;
using resources::ShapeKind;

constexpr int kSamples = 4;  // per pixel and direction

bool Inside(const PictureShape& shape, float x, float y) {
  switch (shape.kind) {
    case ShapeKind::RoundedRect: {
      if (x < shape.left || x > shape.right || y < shape.top || y > shape.bottom) return false;
      // The corner radius is capped at half the shorter side: a 10 x 4 rectangle with radius 5
      // uses 2.
      const float r = std::min({shape.radius, (shape.right - shape.left) / 2, (shape.bottom - shape.top) / 2});
      // Clamping to the rectangle shrunk by r gives the nearest corner-circle centre; inside the
      // shrunk area the distance is zero.
      const float cx = std::clamp(x, shape.left + r, shape.right - r);
      const float cy = std::clamp(y, shape.top + r, shape.bottom - r);
      return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    }
    case ShapeKind::Ellipse: {
      const float rx = (shape.right - shape.left) / 2;
      const float ry = (shape.bottom - shape.top) / 2;
      // A flat or inverted ellipse covers nothing, which also avoids dividing by zero.
      if (rx <= 0 || ry <= 0) return false;
      const float dx = (x - (shape.left + rx)) / rx;
      const float dy = (y - (shape.top + ry)) / ry;
      return dx * dx + dy * dy <= 1.0f;
    }
    case ShapeKind::Polygon: {
      // Even-odd rule: count the edges a ray to the right crosses.
      bool inside = false;
      const std::size_t n = shape.points.size();
      // j trails i and starts at the last point, so the closing edge is tested too; with no points
      // the loop never runs and the result is false.
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto& a = shape.points[i];
        const auto& b = shape.points[j];
        // Horizontal edges fail the first test, so the intersection never divides by zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
      }
      return inside;
    }
    case ShapeKind::Text: return false;
  }
  return false;
}

// `top` with `coverage` (0..1) over `under`, straight alpha.
Rgba Blend(Rgba under, Rgba top, float coverage) {
  // Coverage scales the top alpha: full coverage 0.5 of an opaque fill over transparent gives ta =
  // 0.5, oa = 0.5, the fill's channels and alpha 128.
  const float ta = coverage * static_cast<float>(top.a) / 255.0f;
  const float ua = static_cast<float>(under.a) / 255.0f;
  const float oa = ta + ua * (1.0f - ta);
  if (oa <= 0.0f) return Rgba{0, 0, 0, 0};
  auto channel = [&](std::uint8_t t, std::uint8_t u) {
    const float v = (static_cast<float>(t) * ta + static_cast<float>(u) * ua * (1.0f - ta)) / oa;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  };
  return Rgba{channel(top.r, under.r), channel(top.g, under.g), channel(top.b, under.b),
              static_cast<std::uint8_t>(std::lround(oa * 255.0f))};
}

RasterImage Render(const resources::Picture& picture, int width, int height, Rgba ground) {
  RasterImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ground);
  const float sx = picture.width / static_cast<float>(width);
  const float sy = picture.height / static_cast<float>(height);
  for (const PictureShape& shape : picture.shapes) {
    if (shape.kind == ShapeKind::Text) continue;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int hits = 0;
        for (int j = 0; j < kSamples; ++j) {
          for (int i = 0; i < kSamples; ++i) {
            // Sample centres sit at 0.125, 0.375, 0.625 and 0.875 of a pixel.
            const float px = (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / kSamples) * sx;
            const float py = (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / kSamples) * sy;
            if (Inside(shape, px, py)) ++hits;
          }
        }
        if (hits == 0) continue;
        Rgba& pixel = image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)];
        // With 16 samples, 8 hits give coverage 0.5.
        pixel = Blend(pixel, shape.fill, static_cast<float>(hits) / (kSamples * kSamples));
      }
    }
  }
  return image;
}

}  // namespace

RasterImage RenderShapes(const resources::Picture& picture, int width, int height) {
  return Render(picture, width, height, Rgba{0, 0, 0, 0});
}

RasterImage RenderShapesOn(const resources::Picture& picture, int width, int height, Rgba background) {
  background.a = 255;
  return Render(picture, width, height, background);
}

}  // namespace torvane::windows
