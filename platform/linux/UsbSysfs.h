// Reading where a video device sits on USB from the paths and files of sysfs.
//
// A UVC camera's video node hangs below the USB interface the driver bound, which hangs below the USB
// device, named by its port path:
//   /sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.0/video4linux/video0
//                                              hub  camera  interface (configuration 1, interface 0)
// The USB device's directory holds idVendor and idProduct.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::platform::uvc {

// The port path of the USB device above an interface in a sysfs path (with or without "/sys", and
// anything below the interface): "1-2.3" in the example. Empty when the path holds no USB interface
// right below its device (a device not on USB).
std::string UsbPortFromSysfsPath(std::string_view path);

// An idVendor or idProduct attribute: four hexadecimal digits and a line end.
std::optional<std::uint16_t> ParseUsbIdAttribute(const std::vector<std::uint8_t>& text);

}  // namespace torvane::platform::uvc
