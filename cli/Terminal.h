// What the command line asks of the terminal it writes to, behind one function per question so that
// each system answers in its own way.
#pragma once

#include <string>
#include <string_view>

namespace torvane::cli {

// The width in columns of the terminal open on file descriptor `fd`; 0 when it is not a terminal or
// does not say. Asked again before every redraw, so that a resized window is drawn to its new width.
int TerminalColumns(int fd);

// The columns `text` (UTF-8) takes on a terminal: two for the wide characters of East Asian scripts, one
// for the others (control codes are not expected).
std::size_t DisplayWidth(std::string_view text);

// `text` cut to at most `columns` columns, never in the middle of a character.
std::string FitToWidth(std::string_view text, std::size_t columns);

}  // namespace torvane::cli
