// What every fuzz target shares: a reader that takes typed values off the fuzzer's bytes (every read
// past the end gives zeros, so any input is a whole test case) and FUZZ_CHECK, which names the broken
// invariant and aborts, so that the fuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#define FUZZ_CHECK(condition, invariant)                                                       \
  do {                                                                                         \
    if (!(condition)) ::torvane::fuzz::Broken(__FILE__, __LINE__, #condition, (invariant)); \
  } while (false)

namespace torvane::fuzz {

[[noreturn]] inline void Broken(const char* file, int line, const char* condition, std::string_view invariant) {
  std::fprintf(stderr, "%s:%d: invariant broken: %.*s\n  (%s)\n", file, line, static_cast<int>(invariant.size()),
               invariant.data(), condition);
  std::abort();
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool Empty() const { return at_ >= bytes_.size(); }
  std::size_t Remaining() const { return Empty() ? 0 : bytes_.size() - at_; }

  std::uint8_t Byte() { return Empty() ? 0 : bytes_[at_++]; }
  std::uint16_t BigEndian16() {
    const unsigned high = Byte();
    return static_cast<std::uint16_t>(high << 8 | Byte());
  }
  std::uint32_t BigEndian24() {
    const std::uint32_t high = BigEndian16();
    return high << 8 | Byte();
  }
  // Up to `count` bytes, fewer when the input ends first.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    const std::size_t n = count < Remaining() ? count : Remaining();
    const auto out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
  }
  std::span<const std::uint8_t> Rest() { return Bytes(Remaining()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A scratch file or folder that lives as long as the process: removed by the destructor of the static
// that names it. (Not by a function given to atexit while that static is being made: that runs after
// the static's destructor, on a name already gone.)
struct ScratchPath {
  std::filesystem::path path;
  ~ScratchPath() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The bytes as text, byte for byte.
inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace torvane::fuzz
