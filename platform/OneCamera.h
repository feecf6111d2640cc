// A platform that shows one device of another platform's enumeration and nothing else, bound once: what
// a worker sees when it works on one camera while other workers work on others.
//
// It is made on the thread that enumerated, right after that enumeration: it reads the device's name,
// path and USB location and binds the device then, by that enumeration's index. From then on it never
// calls the platform behind it again: its own enumeration is that one device, and every BindDevice hands
// out the same bound device (the camera link and the back end of one camera context share it). So no
// worker ever addresses a device by an index into an enumeration that another thread may have redone
// since, and the worker's thread is the only one that sends the device requests.
//
//   std::size_t count = 0;
//   platform.EnumerateDevices(count);                 // once per pass, on one thread
//   auto view = std::make_unique<OneCamera>(platform, index);
//   std::thread worker([&] { operations::CameraContext context(*view, clock, console); ... });
#pragma once

#include <memory>
#include <string>

#include "platform/CameraPlatform.h"

namespace torvane::platform {

class OneCamera final : public CameraPlatform {
 public:
  OneCamera(CameraPlatform& inner, std::size_t index);

  HResult EnumerateDevices(std::size_t& count) override;
  HResult ReadFriendlyName(std::size_t index, std::string& name) override;
  HResult ReadDevicePath(std::size_t index, std::string& path) override;
  HResult BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) override;
  HResult ReadUsbLocation(std::size_t index, UsbLocation& location) override;

  // What the enumeration said of the device; the path and name are empty when they could not be read,
  // the location's port when it has none.
  const std::string& Path() const { return path_; }
  const std::string& Name() const { return name_; }
  const UsbLocation& Location() const { return location_; }
  bool HasUsbLocation() const { return locationRead_ == kS_OK; }
  // Whether the device could be bound (the bind's own result otherwise, given to every BindDevice).
  bool Bound() const { return device_ != nullptr; }

 private:
  HResult nameRead_ = kE_FAIL;
  HResult pathRead_ = kE_FAIL;
  HResult locationRead_ = kE_FAIL;
  HResult bindResult_ = kE_FAIL;
  std::string name_;
  std::string path_;
  UsbLocation location_;
  std::shared_ptr<BoundDevice> device_;
};

}  // namespace torvane::platform
