/*
 * Checks SHA-256 two ways: Sha256Of on whole messages against known digests, with lengths placed
 * either side of the padding and block boundaries, and a Sha256 object fed in three Update pieces
 * against the digest of the whole. ToHex turns each digest into the lowercase hex the expected
 * strings use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/Sha256.h"

namespace torvane::bench {
namespace {

// Copies the string's characters as bytes, with no terminating zero, so Bytes("") is an empty
// message.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// (i * 7 + 3) & 0xFF for each byte i.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> m(n);
  // The cast keeps only the low eight bits, which is the & 0xFF above: for i = 40, 40 * 7 + 3 =
  // 283 gives 27.
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return m;
}

TEST(Sha256, PublishedVectorsAndEveryPaddingCase) {
  // The standard's examples, then lengths around the block and padding boundaries (55 bytes leave room
  // for the length in the last block, 56 do not).
  struct Case {
    std::vector<std::uint8_t> message;
    const char* digest;
  };
  // A final block holds the 0x80 pad byte and an 8-byte length after the message: 55 + 1 + 8 = 64
  // fits one block, while 56 spills into a second. 119 and 120 repeat that boundary one block
  // later, and 63/64/65 sit on the block size itself.
  const Case cases[] = {
      {Bytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::vector<std::uint8_t>(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {Pattern(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {Pattern(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {Pattern(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {Pattern(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {Pattern(65), "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
      {Pattern(119), "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
      {Pattern(120), "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
  };
  // Streaming the size names the failing case, since the message itself is not printed.
  for (const Case& c : cases) EXPECT_EQ(ToHex(Sha256Of(c.message)), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::vector<std::uint8_t> m = Pattern(128);
  const std::string whole = "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6";
  // first runs 0 to 128 inclusive and mid is clamped to the end: first = 100, second = 64 gives
  // mid = 128 and an empty third piece, so empty Updates at each position are covered.
  for (std::size_t first = 0; first <= m.size(); ++first) {
    for (const std::size_t second : {std::size_t{0}, std::size_t{1}, std::size_t{64}}) {
      const std::size_t mid = std::min(m.size(), first + second);
      Sha256 hash;
      hash.Update(std::span(m).first(first));
      hash.Update(std::span(m).subspan(first, mid - first));
      hash.Update(std::span(m).subspan(mid));
      // ASSERT stops at the first wrong split instead of reporting every one of the 387
      // combinations.
      ASSERT_EQ(ToHex(hash.Finish()), whole) << first << " + " << second;
    }
  }
}

}  // namespace
}  // namespace torvane::bench
