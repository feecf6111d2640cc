// SHA-256 (FIPS 180-4), for the record of which image went into a unit.
//
//   Sha256 hash;
//   hash.Update(bytes);
//   std::string hex = ToHex(hash.Finish());   // 64 lowercase hexadecimal digits
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace torvane::bench {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> data);
  // The digest of everything given; the object is spent afterwards (make a new one for another).
  Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

Sha256Digest Sha256Of(std::span<const std::uint8_t> data);
std::string ToHex(const Sha256Digest& digest);

}  // namespace torvane::bench
