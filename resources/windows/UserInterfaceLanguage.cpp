// The user's interface language on Windows: the language id the system keeps for the user, by its
// locale name ("zh-CN", "zh-Hans", "en-US").
#include <windows.h>

#include <string>

#include "resources/Language.h"

namespace torvane::resources {

Language UserInterfaceLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return Language::English;
  std::string ascii;
  for (const wchar_t* c = name; *c != L'\0'; ++c) ascii.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
  return LanguageFromLocale(ascii);
}

}  // namespace torvane::resources
