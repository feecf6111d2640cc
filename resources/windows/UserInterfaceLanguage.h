// The interface language from a Windows language id (what GetUserDefaultUILanguage returns), by the
// locale name the system gives that id: 0x0804 "zh-CN" and 0x0004 "zh-Hans" are Simplified Chinese.
#pragma once

#include "resources/Language.h"

namespace torvane::resources {

Language LanguageFromLanguageId(unsigned short languageId);

}  // namespace torvane::resources
