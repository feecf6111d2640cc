#include "platform/CameraPlatform.h"

namespace torvane::platform {

std::array<std::uint8_t, KsNodeProperty::kWireSize> KsNodeProperty::ToWire() const {
  std::array<std::uint8_t, kWireSize> out{};
  const auto g = set.ToWire();
  std::copy(g.begin(), g.end(), out.begin());
  const std::uint32_t words[4] = {id, flags, nodeId, reserved};
  for (std::size_t w = 0; w < 4; ++w)
    for (std::size_t b = 0; b < 4; ++b) out[16 + 4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
  return out;
}

bool IsUsbPortPath(std::string_view text) {
  // Bounded well above any real depth (buses and hubs go seven tiers deep).
  constexpr std::size_t kMaxLength = 32;
  if (text.empty() || text.size() > kMaxLength) return false;
  bool sawDash = false;
  bool afterSeparator = true;  // a number must follow the start and every separator
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      afterSeparator = false;
    } else if ((c == '-' && !sawDash) || (c == '.' && sawDash)) {
      if (afterSeparator) return false;
      sawDash = true;
      afterSeparator = true;
    } else {
      return false;
    }
  }
  return sawDash && !afterSeparator;
}

HResult CameraPlatform::ReadUsbLocation(std::size_t, UsbLocation&) { return kE_NOTIMPL; }

}  // namespace torvane::platform
