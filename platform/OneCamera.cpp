/*
 * Captures one device of an inner enumeration at construction: its name, path, USB location and a
 * single binding. From then on it answers as a one-device platform from those stored values. Every
 * BindDevice returns a fresh SharedDevice that forwards to the one shared binding.
 */
#include "platform/OneCamera.h"

namespace torvane::platform {

namespace {

// One of the handles the camera's context binds: every call goes to the one bound device.
class SharedDevice final : public BoundDevice {
 public:
  // The shared_ptr keeps the bound device alive as long as any handle exists, even after the
  // OneCamera is gone.
  explicit SharedDevice(std::shared_ptr<BoundDevice> device) : device_(std::move(device)) {}
  HResult NodeCount(std::uint32_t& count) override { return device_->NodeCount(count); }
  HResult NodeType(std::uint32_t node, Guid& type) override { return device_->NodeType(node, type); }
  HResult KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) override {
    return device_->KsProperty(property, data);
  }
  PropertySetInterface* QueryPropertySet() override { return device_->QueryPropertySet(); }
  std::string FailureText() const override { return device_->FailureText(); }
  int FailureErrno() const override { return device_->FailureErrno(); }

 private:
  std::shared_ptr<BoundDevice> device_;
};

}  // namespace

OneCamera::OneCamera(CameraPlatform& inner, std::size_t index) {
  nameRead_ = inner.ReadFriendlyName(index, name_);
  pathRead_ = inner.ReadDevicePath(index, path_);
  locationRead_ = inner.ReadUsbLocation(index, location_);
  // Failed reads clear whatever the inner platform may have partly written, so the accessors give
  // empty values. The stored codes are what later reads for index 0 return.
  if (nameRead_ != kS_OK) name_.clear();
  if (pathRead_ != kS_OK) path_.clear();
  if (locationRead_ != kS_OK) location_ = UsbLocation{};
  std::unique_ptr<BoundDevice> bound;
  bindResult_ = inner.BindDevice(index, bound);
  if (bindResult_ == kS_OK && bound) {
    device_ = std::move(bound);
  } else if (bindResult_ == kS_OK) {
    bindResult_ = kE_FAIL;  // a success without a device binds nothing
  }
}

// Always one device, even when binding failed. That failure shows up only in BindDevice.
HResult OneCamera::EnumerateDevices(std::size_t& count) {
  count = 1;
  return kS_OK;
}

HResult OneCamera::ReadFriendlyName(std::size_t index, std::string& name) {
  if (index != 0) return kE_INVALIDARG;
  if (nameRead_ == kS_OK) name = name_;
  return nameRead_;
}

HResult OneCamera::ReadDevicePath(std::size_t index, std::string& path) {
  if (index != 0) return kE_INVALIDARG;
  if (pathRead_ == kS_OK) path = path_;
  return pathRead_;
}

HResult OneCamera::ReadUsbLocation(std::size_t index, UsbLocation& location) {
  if (index != 0) return kE_INVALIDARG;
  if (locationRead_ == kS_OK) location = location_;
  return locationRead_;
}

HResult OneCamera::BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) {
  // The caller's pointer is cleared first, so every failure path leaves it empty. An unbound
  // camera keeps returning the original bind failure on every call.
  device.reset();
  if (index != 0) return kE_INVALIDARG;
  if (!device_) return bindResult_;
  device = std::make_unique<SharedDevice>(device_);
  return kS_OK;
}

}  // namespace torvane::platform
