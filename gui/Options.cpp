/*
 * Hands each argument to the shared option taker; the first word it refuses or does not know
 * rejects the whole line, and no options are returned.
 */
#include "gui/Options.h"

namespace torvane::gui {

OptionsResult ParseOptions(const std::vector<std::string>& arguments) {
  GuiOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string error;
    switch (frontend::TakeCommonOption(arguments, i, options, error)) {
      case frontend::OptionTaken::Yes: break;
      case frontend::OptionTaken::Error: return {std::nullopt, error};
      case frontend::OptionTaken::No: return {std::nullopt, "unknown option: " + arguments[i]};
    }
  }
  return {options, {}};
}

}  // namespace torvane::gui
