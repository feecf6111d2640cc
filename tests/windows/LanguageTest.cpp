// The interface language from the language id Windows keeps for the user.
#include <gtest/gtest.h>

#include "resources/windows/UserInterfaceLanguage.h"

namespace torvane::resources {
namespace {

TEST(WindowsLanguage, SimplifiedChineseIdsGiveChineseEveryOtherEnglish) {
  const struct {
    unsigned short id;
    Language language;
  } cases[] = {
      {0x0804, Language::Chinese},  // zh-CN
      {0x0004, Language::Chinese},  // zh-Hans
      {0x0404, Language::English},  // zh-TW
      {0x0C04, Language::English},  // zh-HK
      {0x7C04, Language::English},  // zh-Hant
      {0x0409, Language::English},  // en-US
      {0x0407, Language::English},  // de-DE
      {0xFFFF, Language::English},  // no such id
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageFromLanguageId(c.id), c.language) << std::hex << c.id;
}

}  // namespace
}  // namespace torvane::resources
