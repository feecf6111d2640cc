// The record of one operation on one unit (one camera), as the bench log keeps it: one JSON object per
// line. What the fields mean and how they are written is in bench/README.md.
//
//   UnitRecord r;
//   r.time = std::chrono::system_clock::now();
//   r.command = "burn";
//   r.camera = {"/dev/video2", "1-2.3", "Zidiz USB Camera", UsbId{0x1209, 0x0001}};
//   ...
//   std::string line = ToJsonLine(r);   // {"time":"2024-05-01T12:34:56.789Z","command":"burn",...}\n
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace torvane::bench {

struct UsbId {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

struct UnitRecord {
  enum class Verify { Sampled, Full };

  struct Camera {
    std::string path;             // /dev/video2
    std::string port;             // 1-2.3; empty: unknown
    std::string name;             // the device's friendly name
    std::optional<UsbId> usbId;   // as it enumerated; unset: unknown
  };
  struct Flash {
    std::string part;             // the part as identified
    std::uint32_t sizeBytes = 0;
  };
  struct Image {
    std::string path;             // the file given
    std::string sha256;           // of the bytes written into the flash, 64 hexadecimal digits
  };
  struct Identity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string name;             // UTF-8
  };

  std::chrono::system_clock::time_point time;  // when the operation started
  std::string command;                         // burn, erase, export, version
  Camera camera;
  std::optional<std::uint8_t> chipId;          // unset: not read
  std::optional<Flash> flash;                  // unset: not identified
  std::optional<Image> image;                  // a burn's
  std::optional<Identity> identity;            // a burn's
  std::optional<Verify> verify;                // a burn's
  bool passed = false;
  std::string cause;                           // a failure's
  std::optional<std::uint32_t> address;        // the flash address of a failure, where there is one
  std::uint64_t durationMs = 0;
  std::uint64_t requests = 0;                  // requests sent to the camera
};

nlohmann::ordered_json ToJson(const UnitRecord& record);
// The record as one line of JSON ending in '\n'; text that is not UTF-8 (a device name, a path) is kept
// with U+FFFD in place of the bytes that are not, so that the line always parses.
std::string ToJsonLine(const UnitRecord& record);
// "2024-05-01T12:34:56.789Z": UTC, to the millisecond.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

}  // namespace torvane::bench
