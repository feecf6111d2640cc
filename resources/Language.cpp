/*
 * Maps locale names and environment variables to one of two interface languages. A locale name is
 * lowercased, cut at its codeset or modifier and split at '_' or '-'. Chinese is chosen only for a
 * "zh" name with a Hans script, or with a CN region and no Hant script. The environment is read in
 * the order LC_ALL, LC_MESSAGES, LANG, and the first LANGUAGE entry overrides the result unless
 * that locale is neutral or unset.
 */
#include "resources/Language.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace torvane::resources {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "zh_Hans_CN.UTF-8@x" -> {"zh", "hans", "cn"}: the codeset and modifier say nothing about language.
std::vector<std::string> LocaleParts(std::string_view locale) {
  // With neither '.' nor '@' present, find_first_of gives npos and the whole name is kept.
  const std::size_t end = locale.find_first_of(".@");
  const std::string name = Lower(locale.substr(0, end));
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '_' || c == '-') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The last part is always pushed, so the result is never empty: "" gives {""}, and "zh-" gives
  // {"zh", ""}.
  parts.push_back(current);
  return parts;
}

// Case-sensitive: "C.UTF-8" is neutral, while a lowercase "c" is not.
bool IsNeutralLocale(std::string_view value) { return value == "C" || value == "POSIX" || value.starts_with("C."); }

}  // namespace

Language LanguageFromLocale(std::string_view locale) {
  const std::vector<std::string> parts = LocaleParts(locale);
  if (parts.empty() || parts[0] != "zh") return Language::English;
  bool simplifiedScript = false;
  bool traditionalScript = false;
  bool mainland = false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "hans") simplifiedScript = true;
    if (parts[i] == "hant") traditionalScript = true;
    if (parts[i] == "cn") mainland = true;
  }
  if (simplifiedScript) return Language::Chinese;
  // "zh_CN" gives Chinese, while "zh_TW", "zh_Hant_CN" and a bare "zh" give English.
  if (mainland && !traditionalScript) return Language::Chinese;
  return Language::English;
}

Language LanguageFromEnvironment(const EnvironmentLookup& lookup) {
  auto value = [&](const char* name) -> std::string_view {
    const char* v = lookup(name);
    return v == nullptr ? std::string_view{} : std::string_view{v};
  };
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = value(name);
    if (!locale.empty()) break;
  }
  const std::string_view priority = value("LANGUAGE");
  // With every locale variable unset, LANGUAGE is ignored and the empty locale falls through to
  // English.
  if (!priority.empty() && !locale.empty() && !IsNeutralLocale(locale)) {
    // Only the first colon-separated entry counts: "zh_CN:en_US" is read as "zh_CN".
    return LanguageFromLocale(priority.substr(0, priority.find(':')));
  }
  return LanguageFromLocale(locale);
}

Language LanguageFromEnvironment() {
  return LanguageFromEnvironment([](const char* name) { return std::getenv(name); });
}

#if !defined(_WIN32)
Language UserInterfaceLanguage() { return LanguageFromEnvironment(); }
#endif  // Windows: resources/windows/UserInterfaceLanguage.cpp

}  // namespace torvane::resources
