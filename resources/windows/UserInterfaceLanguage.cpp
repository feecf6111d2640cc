#include "resources/windows/UserInterfaceLanguage.h"

#include <windows.h>

#include <string>

namespace torvane::resources {

Language LanguageFromLanguageId(unsigned short languageId) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(languageId, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return Language::English;
  }
  std::string ascii;
  for (const wchar_t* c = name; *c != L'\0'; ++c) ascii.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
  return LanguageFromLocale(ascii);
}

// The user's interface language on Windows: the language id the system keeps for the user.
Language UserInterfaceLanguage() { return LanguageFromLanguageId(GetUserDefaultUILanguage()); }

}  // namespace torvane::resources
