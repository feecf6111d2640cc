/*
 * Reads a USB device's place from sysfs text. UsbPortFromSysfsPath splits a path into its
 * components and looks for a port directory followed by one of its own interface directories.
 * ParseUsbIdAttribute reads an idVendor or idProduct file of four hexadecimal digits.
 */
#include "platform/linux/UsbSysfs.h"

#include "platform/CameraPlatform.h"

namespace torvane::platform::uvc {

namespace {

// "1-2.3:1.0" is an interface of the device on port "1-2.3": configuration 1, interface 0.
bool IsInterfaceOf(std::string_view name, std::string_view port) {
  // For "1-2.3:1.0" against "1-2.3", a colon must follow the port right away, with at least one
  // character after it.
  if (name.size() <= port.size() + 1 || !name.starts_with(port) || name[port.size()] != ':') return false;
  const std::string_view rest = name.substr(port.size() + 1);
  const auto dot = rest.find('.');
  // Exactly one dot, with digits on both sides: "1.0" passes, while "1.", ".0" and "1.0.2" fail.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return false;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (i != dot && (rest[i] < '0' || rest[i] > '9')) return false;
  return true;
}

}  // namespace

std::string UsbPortFromSysfsPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  // The deepest interface whose parent is its device (a camera behind further devices is not ours).
  for (std::size_t i = parts.size(); i-- > 1;)
    if (IsUsbPortPath(parts[i - 1]) && IsInterfaceOf(parts[i], parts[i - 1])) return std::string(parts[i - 1]);
  return {};
}

std::optional<std::uint16_t> ParseUsbIdAttribute(const std::vector<std::uint8_t>& text) {
  // Exactly five bytes: "12ab\n" gives 0x12AB, with digits in either case. "12ab" without the line
  // end, or "12ab \n", gives nothing.
  if (text.size() != 5 || text[4] != '\n') return std::nullopt;
  std::uint16_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t c = text[i];
    unsigned d = 0;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = static_cast<std::uint16_t>(static_cast<unsigned>(value) << 4 | d);
  }
  return value;
}

}  // namespace torvane::platform::uvc
