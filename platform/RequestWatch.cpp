#include "platform/RequestWatch.h"

namespace torvane::platform {

namespace {

class WatchedDeviceImpl final : public BoundDevice {
 public:
  WatchedDeviceImpl(std::unique_ptr<BoundDevice> inner, std::shared_ptr<RequestWatch::State> state,
                    const RequestWatch& watch)
      : inner_(std::move(inner)), state_(std::move(state)), watch_(watch) {}

  HResult NodeCount(std::uint32_t& count) override { return inner_->NodeCount(count); }
  HResult NodeType(std::uint32_t node, Guid& type) override { return inner_->NodeType(node, type); }
  PropertySetInterface* QueryPropertySet() override { return inner_->QueryPropertySet(); }
  std::string LastErrorText() const override { return inner_->LastErrorText(); }

  HResult KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) override {
    ++state_->requests;
    if (watch_.StopRequested()) return Fail(kE_ABORT, "interrupted: the request was not sent");
    const HResult result = inner_->KsProperty(property, data);
    if (result != kS_OK) {
      std::string text = inner_->LastErrorText();
      Fail(result, text.empty() ? std::string() : std::move(text));
    }
    return result;
  }

 private:
  HResult Fail(HResult code, std::string text) {
    ++state_->failures;
    state_->last = RequestFailure{code, std::move(text)};
    return code;
  }

  std::unique_ptr<BoundDevice> inner_;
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
