#include "packaging/PictureSvg.h"

#include <gtest/gtest.h>

#include <array>

namespace torvane::packaging {
namespace {

using resources::PicturePoint;
using resources::PictureShape;
using resources::ShapeKind;

// Each kind of shape in its picture's units: boxes become an ellipse's centre and radii, a rounded
// box keeps its corner, a half-transparent colour its opacity, a text its markup escaped.
TEST(PictureSvg, WritesEveryShapeInThePicturesOwnUnits) {
  static constexpr std::array points{PicturePoint{1, 2}, PicturePoint{3.5f, 4}, PicturePoint{5, 6}};
  static constexpr std::array shapes{
      PictureShape{ShapeKind::RoundedRect, {0x1d, 0x3a, 0x6e, 0xff}, 0, 0, 40, 20, 6},
      PictureShape{ShapeKind::Ellipse, {0xff, 0xff, 0xff, 0x80}, 4, 2, 28, 12},
      PictureShape{ShapeKind::Polygon, {0xf5, 0xb3, 0x1b, 0xff}, 0, 0, 0, 0, 0, points},
      PictureShape{ShapeKind::Text, {0, 0, 0, 0xff}, 2, 4, 30, 16, 0, {}, "A&B<C>"},
  };
  const resources::Picture picture{1, 40, 20, shapes};
  EXPECT_EQ(PictureSvg(picture),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">\n"
            "  <rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" rx=\"6\" fill=\"#1d3a6e\"/>\n"
            "  <ellipse cx=\"16\" cy=\"7\" rx=\"12\" ry=\"5\" fill=\"#ffffff\" fill-opacity=\"0.501961\"/>\n"
            "  <polygon points=\"1,2 3.5,4 5,6\" fill=\"#f5b31b\"/>\n"
            "  <text x=\"2\" y=\"10\" dominant-baseline=\"central\" font-family=\"WenQuanYi Micro Hei, sans-serif\" "
            "font-weight=\"bold\" font-size=\"9\" fill=\"#000000\">A&amp;B&lt;C&gt;</text>\n"
            "</svg>\n");
}

}  // namespace
}  // namespace torvane::packaging
