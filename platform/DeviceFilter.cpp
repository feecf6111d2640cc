/*
 * Narrows another platform's enumeration to the devices a selection names and maps its own indexes
 * onto the inner platform's. EnumerateDevices rebuilds visible_ from a fresh inner enumeration,
 * and every per-device call translates its index through visible_, so those calls hold only for
 * the most recent enumeration.
 */
#include "platform/DeviceFilter.h"

#include <utility>

namespace torvane::platform {

// With both fields empty this gives an empty string.
std::string DeviceSelection::Describe() const {
  if (port.empty()) return devicePath;
  if (devicePath.empty()) return "port " + port;
  return devicePath + " on port " + port;
}

// The port is left empty, and an empty port matches every device, so only the path narrows the
// list.
DeviceFilter::DeviceFilter(CameraPlatform& inner, std::string devicePath)
    : DeviceFilter(inner, DeviceSelection{std::move(devicePath), {}}) {}

DeviceFilter::DeviceFilter(CameraPlatform& inner, DeviceSelection selection)
    : inner_(inner), selection_(std::move(selection)) {}

bool DeviceFilter::Matches(std::size_t innerIndex) {
  // A device whose path or USB location cannot be read can never be the one asked for.
  if (!selection_.devicePath.empty()) {
    std::string path;
    if (inner_.ReadDevicePath(innerIndex, path) != kS_OK || path != selection_.devicePath) return false;
  }
  if (!selection_.port.empty()) {
    UsbLocation location;
    if (inner_.ReadUsbLocation(innerIndex, location) != kS_OK || location.port != selection_.port) return false;
  }
  return true;
}

// The list and the count are cleared before the inner platform is asked, so a failed inner
// enumeration leaves count 0 and no stale indexes. If index 2 is the only one of three inner
// devices that matches, visible_ becomes {2} and count 1. No match returns kS_FALSE, not an error.
HResult DeviceFilter::EnumerateDevices(std::size_t& count) {
  visible_.clear();
  count = 0;
  std::size_t innerCount = 0;
  const HResult r = inner_.EnumerateDevices(innerCount);
  if (r != kS_OK) return r;
  for (std::size_t i = 0; i < innerCount; ++i)
    if (Matches(i)) visible_.push_back(i);
  count = visible_.size();
  return count == 0 ? kS_FALSE : kS_OK;
}

HResult DeviceFilter::ReadFriendlyName(std::size_t index, std::string& name) {
  if (index >= visible_.size()) return kE_INVALIDARG;
  return inner_.ReadFriendlyName(visible_[index], name);
}

HResult DeviceFilter::ReadDevicePath(std::size_t index, std::string& path) {
  if (index >= visible_.size()) return kE_INVALIDARG;
  return inner_.ReadDevicePath(visible_[index], path);
}

HResult DeviceFilter::BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) {
  if (index >= visible_.size()) return kE_INVALIDARG;
  return inner_.BindDevice(visible_[index], device);
}

HResult DeviceFilter::ReadUsbLocation(std::size_t index, UsbLocation& location) {
  if (index >= visible_.size()) return kE_INVALIDARG;
  return inner_.ReadUsbLocation(visible_[index], location);
}

}  // namespace torvane::platform
