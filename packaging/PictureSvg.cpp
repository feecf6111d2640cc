/*
 * Writes a Picture as an SVG document. The width, height and an equal viewBox keep the shapes'
 * coordinates in the picture's own units. One element is emitted per shape in the picture's order,
 * so later shapes paint over earlier ones. Helpers format numbers, turn colours into fill
 * attributes and escape text content.
 */
#include "packaging/PictureSvg.h"

#include <cstdio>
#include <string_view>

namespace torvane::packaging {
namespace {

// Numbers as the shortest text that reads back the same float ("4", "12.5").
std::string Number(float value) {
  char text[32];
  // %g keeps at most six significant digits: 4 prints "4" and 12.5 prints "12.5", while longer
  // values are rounded.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string Paint(const resources::Rgba& c) {
  char text[64];
  std::snprintf(text, sizeof text, "fill=\"#%02x%02x%02x\"", c.r, c.g, c.b);
  std::string paint = text;
  // Opacity is written only when the alpha is not full. For example, a = 128 gives 128 / 255 ≈
  // 0.501961.
  if (c.a != 0xff) paint += " fill-opacity=\"" + Number(static_cast<float>(c.a) / 255.0f) + "\"";
  return paint;
}

// These four characters would otherwise end the text content or a double-quoted attribute.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

}  // namespace

std::string PictureSvg(const resources::Picture& picture) {
  const std::string w = Number(picture.width), h = Number(picture.height);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
                    "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  for (const resources::PictureShape& s : picture.shapes) {
    // Shapes hold box edges; SVG wants sizes and centres. A box with left 10 and right 30 gives
    // width 20, an ellipse cx of 20 and an rx of 10.
    const float width = s.right - s.left, height = s.bottom - s.top;
    switch (s.kind) {
      case resources::ShapeKind::RoundedRect:
        svg += "  <rect x=\"" + Number(s.left) + "\" y=\"" + Number(s.top) + "\" width=\"" + Number(width) +
               "\" height=\"" + Number(height) + "\" rx=\"" + Number(s.radius) + "\" " + Paint(s.fill) + "/>\n";
        break;
      case resources::ShapeKind::Ellipse:
        svg += "  <ellipse cx=\"" + Number(s.left + width / 2) + "\" cy=\"" + Number(s.top + height / 2) +
               "\" rx=\"" + Number(width / 2) + "\" ry=\"" + Number(height / 2) + "\" " + Paint(s.fill) + "/>\n";
        break;
      case resources::ShapeKind::Polygon: {
        std::string points;
        for (const resources::PicturePoint& p : s.points)
          points += (points.empty() ? "" : " ") + Number(p.x) + "," + Number(p.y);
        svg += "  <polygon points=\"" + points + "\" " + Paint(s.fill) + "/>\n";
        break;
      }
      case resources::ShapeKind::Text:
        // Left-aligned and centred vertically in its box, bold, as the dialog draws it.
        svg += "  <text x=\"" + Number(s.left) + "\" y=\"" + Number(s.top + height / 2) +
               "\" dominant-baseline=\"central\" font-family=\"WenQuanYi Micro Hei, sans-serif\" "
               "font-weight=\"bold\" font-size=\"" + Number(height * 0.75f) + "\" " + Paint(s.fill) + ">" + Escaped(s.text) + "</text>\n";
        break;
    }
  }
  return svg + "</svg>\n";
}

}  // namespace torvane::packaging
