// The identity field checks as the dialog runs them on each change of an edit: a refused text brings
// back the last accepted one; lengths are UTF-16 code units and each unit is judged whole; texts the
// program places are not judged. (How a Qt edit delivers typing, pasting and composing is gui's test.)
#include <memory>
#include <string>

#include "app/Torvane_testDlg.h"
#include "resources/ResourceIds.h"
#include "tests/app/FakeDialogHost.h"

namespace torvane::app::testing {
namespace {

using namespace resources;  // control ids

const std::u16string kTooLong(messages::kDeviceNameTooLong);

class DialogFields : public ::testing::Test {
 protected:
  void SetUp() override { window = host.Open(dialog); }
  void TearDown() override { host.Close(window); }

  FakeHost host;
  FakeCamera camera;
  CTorvane_testDlg dialog{host, camera};
  FakeWindow* window = nullptr;
};

struct FieldCase {
  const char* name;
  int field;
  std::u16string accepted;  // entered first, and accepted
  std::u16string entered;   // the field's whole new text
  std::u16string expected;  // the field's text afterwards
  bool tooLongMessage;      // "最多只能输入32字符", shown while the edit still holds the refused text
};

std::u16string Repeat(std::u16string_view unit, std::size_t times) {
  std::u16string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

const std::u16string k31 = Repeat(u"n", 31);
// Characters outside the basic plane take two code units each.
const std::u16string kFifteenOutsideThePlane = Repeat(u"\U0001F4F7", 15);
const std::u16string kSixteenOutsideThePlane = Repeat(u"\U0001F4F7", 16);

const FieldCase kCases[] = {
    {"FifthDigitRefused", kVidEdit, u"abcd", u"abcde", u"abcd", false},
    {"XAfterZeroRefused", kPidEdit, u"0", u"0x", u"0", false},
    {"LowerCaseKept", kVidEdit, u"", u"abcd", u"abcd", false},
    {"UpperCaseKept", kPidEdit, u"", u"ABCD", u"ABCD", false},
    {"EmptyAccepted", kVidEdit, u"12", u"", u"", false},
    {"LetterGRefusesTheWholeText", kVidEdit, u"0abc", u"12G4", u"0abc", false},
    {"FullWidthDigitRefused", kVidEdit, u"12", u"12\uFF11", u"12", false},
    {"LatinOneLetterRefused", kPidEdit, u"1", u"1\u00E9", u"1", false},
    // Units whose low byte is a digit or a hex letter: judged whole, never by their low byte.
    {"UnitAboveFFWithADigitLowByteRefused", kVidEdit, u"1", u"1\u0130", u"1", false},
    {"UnitAboveFFWithALetterLowByteRefused", kPidEdit, u"1", u"1\u0141", u"1", false},
    {"ThirtyOneUnitsAccepted", kDeviceNameEdit, u"", k31, k31, false},
    {"ThirtySecondUnitRefused", kDeviceNameEdit, k31, k31 + u"n", k31, true},
    {"FortyUnitsRestoreThePreviousName", kDeviceNameEdit, u"Cam", Repeat(u"x", 40), u"Cam", true},
    {"FifteenPairsAreThirtyUnits", kDeviceNameEdit, u"", kFifteenOutsideThePlane, kFifteenOutsideThePlane, false},
    {"SixteenPairsAreThirtyTwoUnits", kDeviceNameEdit, u"Cam", kSixteenOutsideThePlane, u"Cam", true},
    {"ChineseNameAccepted", kDeviceNameEdit, u"", u"摄像头", u"摄像头", false},
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldChecks : public DialogFields, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldChecks, ARefusedTextBringsBackTheLastAcceptedOne) {
  const FieldCase& c = GetParam();
  window->Type(c.field, c.accepted);
  ASSERT_EQ(window->ControlText(c.field), c.accepted);
  ASSERT_TRUE(host.boxes.empty());
  std::u16string shownWithTheBox;
  host.whileBoxOpen = [&](const ShownBox&) { shownWithTheBox = window->ControlText(c.field); };

  window->Type(c.field, c.entered);

  EXPECT_EQ(window->ControlText(c.field), c.expected);
  const std::u16string& member = c.field == kVidEdit   ? dialog.m_strVid
                                 : c.field == kPidEdit ? dialog.m_strPid
                                                       : dialog.m_strDeviceName;
  EXPECT_EQ(member, c.expected);
  if (c.tooLongMessage) {
    EXPECT_EQ(host.BoxTexts(), std::vector<std::u16string>{kTooLong});
    EXPECT_EQ(shownWithTheBox, c.entered);
  } else {
    EXPECT_TRUE(host.boxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(DialogFields, FieldChecks, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DialogFields, PlacedTextsAreNotJudgedAndAFieldCheckRefreshesTheOtherMembers) {
  // The program places texts that no check would accept: nothing is said.
  dialog.m_strVid = u"vendor";
  dialog.m_strDeviceName = Repeat(u"x", 40);
  dialog.UpdateData(false);
  EXPECT_EQ(window->ControlText(kVidEdit), u"vendor");
  EXPECT_TRUE(host.boxes.empty());

  // Checking the PID reads every field: the other members take their edits' texts unjudged.
  window->Type(kPidEdit, u"12");
  EXPECT_EQ(dialog.m_strPid, u"12");
  EXPECT_EQ(dialog.m_strVid, u"vendor");
  EXPECT_TRUE(host.boxes.empty());

  // A refused VID brings back the last text that stood there, though the program placed it.
  window->Type(kVidEdit, u"vendors");
  EXPECT_EQ(window->ControlText(kVidEdit), u"vendor");
  EXPECT_EQ(window->ControlText(kPidEdit), u"12");
  EXPECT_EQ(window->ControlText(kDeviceNameEdit), Repeat(u"x", 40));
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
}  // namespace torvane::app::testing
