#include "platform/RequestWatch.h"

namespace torvane::platform {

namespace {

class WatchedDeviceImpl final : public BoundDevice, public PropertySetInterface {
 public:
  WatchedDeviceImpl(std::unique_ptr<BoundDevice> inner, std::shared_ptr<RequestWatch::State> state,
                    const RequestWatch& watch)
      : inner_(std::move(inner)), state_(std::move(state)), watch_(watch) {}

  HResult NodeCount(std::uint32_t& count) override { return inner_->NodeCount(count); }
  HResult NodeType(std::uint32_t node, Guid& type) override { return inner_->NodeType(node, type); }
  // The property-set interface is watched too: the chip-id fallback's requests count and stop alike.
  PropertySetInterface* QueryPropertySet() override {
    innerSet_ = inner_->QueryPropertySet();
    return innerSet_ != nullptr ? this : nullptr;
  }

  HResult Set(const Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<const std::uint8_t> data) override {
    return Watched([&] { return innerSet_->Set(set, id, instance, data); });
  }
  HResult Get(const Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<std::uint8_t> data) override {
    return Watched([&] { return innerSet_->Get(set, id, instance, data); });
  }
  std::string LastErrorText() const override { return inner_->LastErrorText(); }

  HResult KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) override {
    return Watched([&] { return inner_->KsProperty(property, data); });
  }

 private:
  template <typename Send>
  HResult Watched(Send send) {
    ++state_->requests;
    if (watch_.StopRequested()) return Fail(kE_ABORT, "interrupted: the request was not sent");
    const HResult result = send();
    if (result != kS_OK) Fail(result, inner_->LastErrorText());
    return result;
  }

  HResult Fail(HResult code, std::string text) {
    ++state_->failures;
    state_->last = RequestFailure{code, std::move(text)};
    return code;
  }

  std::unique_ptr<BoundDevice> inner_;
  PropertySetInterface* innerSet_ = nullptr;
  std::shared_ptr<RequestWatch::State> state_;
  const RequestWatch& watch_;
};

}  // namespace

FailureKind KindOf(HResult code) {
  if (code == kE_ABORT) return FailureKind::Interrupted;
  if (code == kE_DEVICE_NOT_CONNECTED || code == kE_TIMEOUT) return FailureKind::Disconnected;
  return FailureKind::Refused;
}

RequestWatch::RequestWatch(CameraPlatform& inner) : inner_(inner) {}

HResult RequestWatch::BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) {
  std::unique_ptr<BoundDevice> inner;
  const HResult result = inner_.BindDevice(index, inner);
  if (result == kS_OK && inner) {
    device = std::make_unique<WatchedDeviceImpl>(std::move(inner), state_, *this);
  } else {
    device = std::move(inner);
  }
  return result;
}

}  // namespace torvane::platform
