// The command line says everything in one language: in the Chinese locale its own texts (the steps, the
// progress row, the summaries) and the dialog's fixed English messages it passes on are rendered in
// Chinese; in the English locale the dialog's two built-in Chinese texts are rendered in English. The
// dialog itself shows its texts exactly as it always has.
#pragma once

#include <string>
#include <string_view>

#include "operations/Outcome.h"
#include "resources/Language.h"

namespace torvane::cli {

// `text` in `language` when it is one of the texts with a rendering, else `text` unchanged.
std::string Localized(std::string_view text, resources::Language language);

// What happened in a failure (operations::DescribeFailure) in `language`. The platform's own words for a
// refused request stay as the platform said them.
std::string DescribeFailureIn(const operations::OperationFailure& failure, resources::Language language);

}  // namespace torvane::cli
