// A picture of resources/Pictures.h as an SVG document, shape for shape, in the picture's own units.
#pragma once

#include <string>

#include "resources/Pictures.h"

namespace torvane::packaging {

std::string PictureSvg(const resources::Picture& picture);

}  // namespace torvane::packaging
