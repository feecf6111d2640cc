// A stand-in for the dialog's camera: present or not, its chip id readable or not, and a count of
// the calls the dialog made. Shared by the dialog's tests with and without Qt.
#pragma once

#include <cstdint>
#include <optional>

#include "app/DialogServices.h"

namespace torvane::app::testing {

class FakeCamera final : public DialogCamera {
 public:
  bool present = true;
  bool chipIdReadable = true;
  std::uint8_t chipId = 0x25;

  int findCalls = 0;
  int closeCalls = 0;
  std::optional<std::uint8_t> storedChipId;

  std::int32_t FindCamera() override {
    ++findCalls;
    return present ? 0 : 1;
  }
  bool GetChipIDValue(std::uint8_t& value) override {
    if (!present || !chipIdReadable) return false;
    value = chipId;
    return true;
  }
  void StoreChipId(std::uint8_t value) override { storedChipId = value; }
  bool CloseDevice() override {
    ++closeCalls;
    return true;
  }
};

}  // namespace torvane::app::testing
