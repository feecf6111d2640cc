// Text as a terminal lays it out: how many columns it takes and where to cut it. (The terminal's own
// width is the system's answer: platform/Terminal.h.)
#pragma once

#include <string>
#include <string_view>

namespace torvane::cli {

// The columns `text` (UTF-8) takes on a terminal: two for the wide characters of East Asian scripts, one
// for the others (control codes are not expected).
std::size_t DisplayWidth(std::string_view text);

// `text` cut to at most `columns` columns, never in the middle of a character.
std::string FitToWidth(std::string_view text, std::size_t columns);

}  // namespace torvane::cli
