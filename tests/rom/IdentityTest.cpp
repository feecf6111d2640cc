// The checksum, the identity read-out as the dialog shows it, identity patching, and the rule for
// headers the tool cannot trust.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RomTestSupport.h"
#include "rom/Crc16.h"
#include "rom/RomImage.h"
#include "rom/Utf.h"

namespace torvane::rom::test {
namespace {

// Copies count bytes starting at offset at into a new vector. The caller keeps at + count within
// the image; the casts only make the iterator arithmetic signed.
std::vector<std::uint8_t> Slice(ImageBytes image, std::size_t at, std::size_t count) {
  return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                   image.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Reads the two-byte checksum field high byte first, so the bytes 0x4B, 0x37 give 0x4B37, the same
// order the patch writes.
std::uint16_t CrcFieldOf(ImageBytes image, std::size_t at) {
  return static_cast<std::uint16_t>((image[at] << 8) | image[at + 1]);
}

// Besides the nine-digit check value, an empty span must give 0xFFFF, which is the result with no
// bytes fed in, and a single zero byte must already move it to 0x40BF.
TEST(Crc16, KnownValues) {
  const std::string digits = "123456789";
  const std::vector<std::uint8_t> nine(digits.begin(), digits.end());
  const std::vector<std::uint8_t> zeroByte{0x00};
  EXPECT_EQ(Crc16(nine), 0x4B37);  // the published check value of these parameters
  EXPECT_EQ(Crc16({}), 0xFFFF);
  EXPECT_EQ(Crc16(zeroByte), 0x40BF);
}

// ---- Identity read-out ----

struct ReadoutCase {
  const char* what;
  // Four bytes written at kIdentity + 6: vendor id, then product id, each high byte first.
  std::vector<std::uint8_t> ids;  // vendor id, product id as stored (big-endian)
  // The descriptor's own length byte. It counts its two header bytes, so the name gets (bLength -
  // 2) bytes.
  std::uint8_t bLength;
  std::u16string stored;  // code units written after the descriptor's two header bytes
  // Expected texts as FormatIdField gives them: four lowercase hex digits.
  const char* vid;
  const char* pid;
  // The device name the dialog is expected to show after the bLength cut and the stop at a zero
  // unit.
  std::u16string shown;
};

class ReadoutTable : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(ReadoutTable, ShowsFieldsAsTheDialogDoes) {
  const ReadoutCase& c = GetParam();
  HandImage hand = StandardImage();
  hand.Put(kIdentity + 6, c.ids);
  // Clears the whole 64-byte name area first, so units of the standard "Camera" cannot show
  // through in cases whose stored text or bLength is shorter.
  std::fill_n(hand.bytes.begin() + kIdentity + 320, 64, std::uint8_t{0});
  // Writes the length byte, the second header byte and then the stored units, each low byte first,
  // from kIdentity + 320.
  hand.Descriptor(kIdentity + 320, c.bLength, c.stored);
  // Whatever follows the descriptor area must never show up in the name.
  hand.Put(kIdentity + 384, {'X', 0, 'Y', 0});

  const RomImage image = Loaded(hand);
  const auto readout = ReadIdentity(image);
  // ASSERT rather than EXPECT, so a refused header stops the test before the identity is
  // dereferenced; the problem text is printed.
  ASSERT_TRUE(readout.identity) << readout.problem;
  const IdentityTexts texts = ShownTexts(*readout.identity);
  // Widens the ASCII expectation one char to one char16_t so it compares with the UTF-16 text.
  EXPECT_EQ(texts.vid, std::u16string(c.vid, c.vid + std::char_traits<char>::length(c.vid)));
  EXPECT_EQ(texts.pid, std::u16string(c.pid, c.pid + std::char_traits<char>::length(c.pid)));
  EXPECT_EQ(texts.deviceName, c.shown);
}

// 31 units: with the two header bytes that is 2 + 62 = 64 bytes (bLength 0x40), the whole name
// area, leaving no room for a terminator.
const std::u16string k31 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";

// Worked cuts: bLength 10 leaves 8 bytes, or 4 units, so "ABCDEFGH" shows as "ABCD". bLength 9
// leaves 7 bytes: three whole units, then only the low byte 0x2D of U+4E2D, giving U+002D. bLength
// 0 and 2 both show an empty name. The ids 0x0A 0xBC show as "0abc". Each case's what becomes the
// test name.
INSTANTIATE_TEST_SUITE_P(
    Rom, ReadoutTable,
    ::testing::Values(
        ReadoutCase{"bLength_2_empty", {0x0A, 0xBC, 0x00, 0x01}, 2, u"", "0abc", "0001", u""},
        ReadoutCase{"bLength_10_four_characters", {0x00, 0x01, 0xFF, 0xFF}, 10, u"ABCD", "0001", "ffff", u"ABCD"},
        ReadoutCase{"bLength_10_over_longer_text", {0, 0, 0, 0}, 10, u"ABCDEFGH", "0000", "0000", u"ABCD"},
        ReadoutCase{"bLength_0x40_31_characters_no_terminator", {0xAB, 0xCD, 0x12, 0x34}, 0x40, k31, "abcd", "1234", k31},
        ReadoutCase{"zero_unit_ends_the_name", {0, 0, 0, 0}, 10, std::u16string(u"AB\0D", 4), "0000",
                    "0000", u"AB"},
        ReadoutCase{"bLength_0", {0, 0, 0, 0}, 0, u"ABCD", "0000", "0000", u""},
        // An odd bLength copies half of the last unit: its high byte stays zero in the working buffer.
        ReadoutCase{"bLength_9_cuts_a_unit_in_half", {0, 0, 0, 0}, 9, u"ABC\u4E2D", "0000", "0000", u"ABC\u002D"},
        ReadoutCase{"not_latin_and_surrogate_pair", {0, 0, 0, 0}, 10, u"相机\U0001F600", "0000", "0000",
                    u"相机\U0001F600"}),
    [](const auto& p) { return std::string(p.param.what); });

// ---- Patching ----

struct PatchCase {
  const char* what;
  // Texts as typed into the dialog, before they are parsed.
  std::u16string vid, pid, name;
  // The four bytes expected after parsing, high byte first.
  std::vector<std::uint8_t> ids;         // expected at IdentityOffset + 6
  // Compared only over its own length, which takes in old name bytes the patch must leave behind.
  std::vector<std::uint8_t> descriptor;  // expected from IdentityOffset + 320 (old bytes included)
};

class PatchTable : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchTable, WritesFieldsAndRenewsTheChecksum) {
  const PatchCase& c = GetParam();
  HandImage hand = StandardImage();  // holds the name "Camera" (bLength 14)
  hand.Put(kIdentity + 384, {0x5A});  // just past the 64-byte name area
  RomImage image = Loaded(hand);

  const ApplyResult result = ApplyIdentityToImage(image, {c.vid, c.pid, c.name});
  ASSERT_TRUE(result.applied) << result.problem;
  const ImageBytes bytes = image.Bytes();
  EXPECT_EQ(Slice(bytes, kIdentity + 6, 4), c.ids);
  // A prefix compare, so old bytes after the new name are checked as well as the new ones.
  EXPECT_EQ(Slice(bytes, kIdentity + 320, c.descriptor.size()), c.descriptor);
  EXPECT_EQ(bytes[kIdentity + 384], 0x5A) << "nothing written past the name area";
  // The checksum is recomputed over kLength bytes from kIdentity. It must match both the bytes
  // stored at kCrcAt and the layout's StoredCrc, so the patch renews the file bytes and the parsed
  // layout together.
  const std::uint16_t crc = Crc16(bytes.subspan(kIdentity, kLength));
  EXPECT_EQ(CrcFieldOf(bytes, kCrcAt), crc);
  EXPECT_EQ(image.Layout()->StoredCrc, crc);
  // Everything else is as it was.
  for (std::size_t at : {std::size_t{0}, std::size_t{kIdentity - 1}, std::size_t{kIdentity + 10},
                         std::size_t{kCrcAt - 1}, std::size_t{kCrcAt + 2}}) {
    // Spot checks next to every written field: just before the identity block, just after the four
    // id bytes, and on each side of the two checksum bytes.
    EXPECT_EQ(bytes[at], hand.bytes[at]) << "offset " << at;
  }
}

// Expected descriptor for k31: 0x40 (2 + 31 * 2), 0x03, then each unit low byte first. The high
// byte is 0 only because k31 is ASCII.
std::vector<std::uint8_t> ThirtyOneCharacterDescriptor() {
  std::vector<std::uint8_t> out{0x40, 0x03};
  for (char16_t unit : k31) out.insert(out.end(), {static_cast<std::uint8_t>(unit), 0x00});
  return out;
}

// Traces: "12G4" stops at G and gives 0x12, stored 0x00 0x12. An empty vid gives 0. "AB" writes
// bLength 6 over "Ca" and keeps "mera". U+1F600 becomes the units D83D DE00, stored 3D D8 00 DE,
// also bLength 6. An empty name writes only the two header bytes.
INSTANTIATE_TEST_SUITE_P(
    Rom, PatchTable,
    ::testing::Values(
        PatchCase{"ids_and_empty_name", u"0abc", u"ABCD", u"", {0x0A, 0xBC, 0xAB, 0xCD},
                  // 02 03, then the old "Camera" stays from its first unit on
                  {0x02, 0x03, 'C', 0, 'a', 0, 'm', 0, 'e', 0, 'r', 0, 'a', 0}},
        PatchCase{"empty_ids_and_two_characters", u"", u"12G4", u"AB", {0x00, 0x00, 0x00, 0x12},
                  {0x06, 0x03, 'A', 0, 'B', 0, 'm', 0, 'e', 0, 'r', 0, 'a', 0}},
        PatchCase{"thirty_one_characters", u"1", u"ffff", k31, {0x00, 0x01, 0xFF, 0xFF}, ThirtyOneCharacterDescriptor()},
        PatchCase{"surrogate_pair", u"FFFF", u"0", u"\U0001F600", {0xFF, 0xFF, 0x00, 0x00},
                  {0x06, 0x03, 0x3D, 0xD8, 0x00, 0xDE, 'm', 0}}),
    [](const auto& p) { return std::string(p.param.what); });

// The patch writes only as many units as the new name has. The older "CDEF" stays in the file, and
// bLength 6 is what makes the read-out stop after "AB".
TEST(IdentityPatch, ShorterNameLeavesTheOldBytesAndReadsBackCut) {
  RomImage image = Loaded(StandardImage());
  ASSERT_TRUE(ApplyIdentity(image, 1, 2, u"ABCDEF").applied);
  ASSERT_TRUE(ApplyIdentity(image, 1, 2, u"AB").applied);
  EXPECT_EQ(Slice(image.Bytes(), kIdentity + 320, 14),
            (std::vector<std::uint8_t>{0x06, 0x03, 'A', 0, 'B', 0, 'C', 0, 'D', 0, 'E', 0, 'F', 0}));
  EXPECT_EQ(ReadIdentity(image).identity->deviceName, u"AB");
}

// The name area lies 320 to 383 bytes past the identity. A 0x200 range covers it, so "One" and
// "Two" give different checksums. A 0x100 range ends at 256, so the checksum does not change.
TEST(IdentityPatch, NameChangesTheChecksumOnlyInsideTheRange) {
  struct Case {
    std::uint32_t length;
    bool nameInside;
  };
  for (const Case c : {Case{0x200, true}, Case{0x100, false}}) {
    HandImage hand = StandardImage();
    // Offset 371 holds the length of the range the checksum covers.
    hand.Field(371, c.length);
    RomImage image = Loaded(hand);
    ASSERT_TRUE(ApplyIdentity(image, 0x1234, 0x5678, u"One").applied);
    const std::uint16_t first = CrcFieldOf(image.Bytes(), kCrcAt);
    ASSERT_TRUE(ApplyIdentity(image, 0x1234, 0x5678, u"Two").applied);
    const std::uint16_t second = CrcFieldOf(image.Bytes(), kCrcAt);
    EXPECT_EQ(first != second, c.nameInside) << "length " << c.length;
    // Whatever the length field says is exactly what the stored checksum covers.
    EXPECT_EQ(second, Crc16(image.Bytes().subspan(kIdentity, c.length)));
  }
}

TEST(IdentityPatch, RefusedWithoutChangingAnything) {
  RomImage image = Loaded(StandardImage());
  const std::vector<std::uint8_t> before(image.Bytes().begin(), image.Bytes().end());
  // 32 units: one over the limit, refused before any byte is written.
  const ApplyResult tooLong = ApplyIdentity(image, 1, 2, k31 + u"5");
  EXPECT_FALSE(tooLong.applied);
  EXPECT_NE(tooLong.problem.find("at most 31"), std::string::npos);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), image.Bytes().begin()));

  // A default RomImage holds only 0xFF bytes and counts as not loaded. Applying to it reports that
  // and writes nothing.
  RomImage blank;
  const ApplyResult none = ApplyIdentityToImage(blank, {u"1", u"2", u"x"});
  EXPECT_FALSE(none.applied);
  EXPECT_EQ(none.problem, "No ROM image is loaded.");
  EXPECT_TRUE(std::all_of(blank.Bytes().begin(), blank.Bytes().end(), [](std::uint8_t b) { return b == 0xFF; }));
}

// ParseHexField reads leading ASCII hex digits and stops at the first other character: "12G4"
// gives 0x12, "x1" and "" give 0. Digits beyond four keep only the low 16 bits. FormatIdField
// always pads to four lowercase digits.
TEST(IdentityTexts, HexFieldsAndFormatting) {
  EXPECT_EQ(ParseHexField(u""), 0);
  EXPECT_EQ(ParseHexField(u"0abc"), 0x0ABC);
  EXPECT_EQ(ParseHexField(u"12G4"), 0x12);
  EXPECT_EQ(ParseHexField(u"x1"), 0);
  EXPECT_EQ(ParseHexField(u"123456"), 0x3456);  // the low 16 bits
  EXPECT_EQ(ParseHexField(u"\uFF11"), 0);        // a full-width digit is not a digit
  EXPECT_EQ(FormatIdField(0x0ABC), "0abc");
  EXPECT_EQ(FormatIdField(0x0001), "0001");
  EXPECT_EQ(FormatIdField(0xFFFF), "ffff");
}

// Utf8ToUtf16 is strict and yields no value for malformed input. Utf16ToUtf8 turns a lone
// surrogate into the three-byte U+FFFD and keeps going.
TEST(IdentityTexts, Utf8ForMessagesAndCommandLines) {
  const std::u16string name = u"Bench 相机\U0001F600";
  EXPECT_EQ(Utf16ToUtf8(name), "Bench \xE7\x9B\xB8\xE6\x9C\xBA\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(name)), name);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"A"), "\xEF\xBF\xBD" "A");  // lone surrogate
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad)) << "cut short, overlong, surrogate, above U+10FFFF, not a lead byte";
  }
  // For display each malformed sequence becomes one U+FFFD and the text around it is kept.
  EXPECT_EQ(Utf8ToUtf16Replacing("a\xFF" "b\xC3"), u"a\uFFFDb\uFFFD");
  // A sequence cut short before an ASCII byte becomes one U+FFFD, and the ASCII byte is kept.
  EXPECT_EQ(Utf8ToUtf16Replacing("\xE7\x9B" "x"), u"\uFFFDx");
  EXPECT_EQ(Utf8ToUtf16Replacing("Bench \xE7\x9B\xB8"), u"Bench 相");
}

// ---- Headers the tool cannot trust ----

struct HeaderCase {
  const char* what;
  // Changes the standard image so that exactly one header rule fails.
  void (*damage)(HandImage&);
  // Only a substring is checked, so the rest of the message is free to change.
  const char* reason;  // part of the message
};

class RefusedHeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RefusedHeaderTable, ImageLoadsButItsIdentityIsNeitherShownNorPatched) {
  HandImage hand = StandardImage();
  // Only the damage differs from a standard image, so the expected reason must come from that one
  // change.
  GetParam().damage(hand);
  RomImage image = Loaded(hand);

  // The signature still passes and the bytes still load; only the layout is refused.
  EXPECT_TRUE(image.HasSignature());
  EXPECT_FALSE(image.Layout());
  const auto readout = ReadIdentity(image);
  EXPECT_FALSE(readout.identity);
  EXPECT_NE(readout.problem.find(GetParam().reason), std::string::npos) << readout.problem;
  EXPECT_NE(readout.problem.find("cannot be changed"), std::string::npos);

  const ApplyResult result = ApplyIdentityToImage(image, {u"ffff", u"ffff", k31});
  EXPECT_FALSE(result.applied);
  // Reading and patching report the same problem text, so the dialog can show one message for
  // both.
  EXPECT_EQ(result.problem, readout.problem);
  // Not a single byte of the damaged image was touched by the refused patch.
  EXPECT_TRUE(std::equal(hand.bytes.begin(), hand.bytes.end(), image.Bytes().begin()));
}

// Field's third argument sets the value's fourth byte; any non-zero one is refused. Worked bounds:
// 0x1FF00 + 320 lands past the checksum limit 0x20014 that the checksum_at_end case shows, and
// 0x1FE00 + 0x300 = 0x20100 ends outside. The 0xFFFFFF00 values overflow 32 bits when added and
// must still be refused. Identity 0 puts the name area over header offset 367. A length byte above
// 64 does not fit the name area. Filling from byte 4 keeps the signature bytes.
INSTANTIATE_TEST_SUITE_P(
    Rom, RefusedHeaderTable,
    ::testing::Values(
        HeaderCase{"fourth_byte_identity_offset", [](HandImage& h) { h.Field(367, kIdentity, 0x01); },
                   "offset 367 has a non-zero fourth byte (0x1)"},
        HeaderCase{"fourth_byte_length", [](HandImage& h) { h.Field(371, kLength, 0x80); }, "offset 371 has"},
        HeaderCase{"fourth_byte_crc_block", [](HandImage& h) { h.Field(391, kCrcBlock, 0xFF); }, "offset 391 has"},
        HeaderCase{"identity_at_last_page", [](HandImage& h) { h.Field(367, 0x1FF00); }, "no room for the device name"},
        HeaderCase{"identity_far_out", [](HandImage& h) { h.Field(367, 0xFFFFFF00); }, "no room for the device name"},
        HeaderCase{"range_past_end", [](HandImage& h) { h.Field(367, 0x1FE00).Field(371, 0x300); }, "ends outside"},
        HeaderCase{"range_huge", [](HandImage& h) { h.Field(371, 0xFFFFFF00); }, "ends outside"},
        HeaderCase{"checksum_at_end", [](HandImage& h) { h.Field(391, 0x20000); }, "checksum at 0x20014 lies outside"},
        HeaderCase{"checksum_far_out", [](HandImage& h) { h.Field(391, 0xFFFFFF00); }, "lies outside the image"},
        HeaderCase{"checksum_inside_its_range", [](HandImage& h) { h.Field(391, 0x1100); },
                   "checksum at 0x1114 lies inside the range it covers"},
        HeaderCase{"checksum_block_at_the_identity", [](HandImage& h) { h.Field(391, kIdentity); },
                   "checksum at 0x1014 lies inside the range it covers, 0x1000 to 0x1200"},
        HeaderCase{"range_reaching_over_the_checksum", [](HandImage& h) { h.Field(371, 0x500); },
                   "checksum at 0x1414 lies inside the range it covers"},
        HeaderCase{"name_over_header", [](HandImage& h) { h.Field(367, 0); },
                   "device-name area would overwrite the header field at offset 367"},
        HeaderCase{"descriptor_65_bytes", [](HandImage& h) { h.bytes[kIdentity + 320] = 65; }, "65 bytes long"},
        HeaderCase{"descriptor_255_bytes", [](HandImage& h) { h.bytes[kIdentity + 320] = 0xFF; }, "255 bytes long"},
        HeaderCase{"all_ff_image", [](HandImage& h) { std::fill(h.bytes.begin() + 4, h.bytes.end(), 0xFF); },
                   "non-zero fourth byte"}),
    [](const auto& p) { return std::string(p.param.what); });

// Identity 0x1FE00 with range 0x100 ends at 0x1FF00, before the checksum at 0x1FF14. The name
// area, 0x1FF40 to 0x1FF80, stays clear of both.
TEST(RefusedHeader, LayoutAtTheVeryEndIsAccepted) {
  // The last places that fit: name area up to 0x1FF80, checksum in the last bytes it may take.
  HandImage hand;
  // Header takes the identity offset, the checksum length and the checksum block, in that order.
  hand.Header(0x1FE00, 0x100, 0x1FF00).Descriptor(0x1FE00 + 320, 0x40, k31);
  RomImage image = Loaded(hand);
  ASSERT_TRUE(image.Layout()) << image.LayoutProblem();
  EXPECT_EQ(ReadIdentity(image).identity->deviceName, k31);
  ASSERT_TRUE(ApplyIdentity(image, 0xABCD, 0x0102, k31).applied);
  // The checksum is stored 0x14 bytes into its block.
  EXPECT_EQ(CrcFieldOf(image.Bytes(), 0x1FF14), Crc16(image.Bytes().subspan(0x1FE00, 0x100)));
  EXPECT_TRUE(ReadIdentity(image).identity);  // the patched image stays loadable
}

}  // namespace
}  // namespace torvane::rom::test
