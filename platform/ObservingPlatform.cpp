/*
 * Wraps each device an inner platform binds, so that node and property-set requests are timed,
 * offered to BeforeRequest, then sent or held back, and reported to OnRequest. Enumeration and
 * binding pass through and are reported to OnEnumerate and OnBind. A wrapped device holds a
 * reference to its owner, and its events point at its own path string. So the owner must outlive
 * its devices, and an event's device pointer is good only while that device lives.
 */
#include "platform/ObservingPlatform.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace torvane::platform {

std::string ResultText(HResult result) {
  char text[16];
  // The cast prints the code as its bit pattern, zero-padded to eight hex digits. "0x", eight
  // digits and the terminator fit in the 16-byte buffer.
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
  return text;
}

std::string RequestDirection(const RequestEvent& e) {
  switch (e.kind) {
    case RequestEvent::Kind::PropertySetSet: return "pset-set";
    case RequestEvent::Kind::PropertySetGet: return "pset-get";
    case RequestEvent::Kind::Node: break;
  }
  // Flags are compared exactly, topology bit included. A get without that bit, or with any extra
  // bit, falls through to the raw flags text.
  if (e.flags == (KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY)) return "set";
  if (e.flags == (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY)) return "get";
  if (e.flags == (KSPROPERTY_TYPE_SETSUPPORT | KSPROPERTY_TYPE_TOPOLOGY)) return "support";
  char text[24];
  std::snprintf(text, sizeof text, "flags=0x%08x", e.flags);
  return text;
}

std::string DescribeRequest(const RequestEvent& e) {
  std::string what = RequestDirection(e);
  if (e.kind == RequestEvent::Kind::Node) {
    what += " of selector " + std::to_string(e.id) + " on node " + std::to_string(e.node);
  } else {
    what += " of " + e.set.ToString();
  }
  return what + " of " + (e.device ? *e.device : std::string("?"));
}

// A bound device seen through the observer: every request is timed, handed on (unless the observer
// holds it back) and reported.
class ObservingPlatform::Device final : public BoundDevice, public PropertySetInterface {
 public:
  Device(ObservingPlatform& owner, std::unique_ptr<BoundDevice> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  HResult NodeCount(std::uint32_t& count) override { return inner_->NodeCount(count); }
  HResult NodeType(std::uint32_t node, Guid& type) override { return inner_->NodeType(node, type); }
  // While the last request was held back, the observer's reason and error number 0 stand in for
  // the inner device's failure details, so Finish reports why the request was held.
  std::string FailureText() const override { return held_ ? *held_ : inner_->FailureText(); }
  int FailureErrno() const override { return held_ ? 0 : inner_->FailureErrno(); }

  HResult KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) override {
    RequestEvent e;
    e.kind = RequestEvent::Kind::Node;
    e.node = property.nodeId;
    e.flags = property.flags;
    e.set = property.set;
    e.id = property.id;
    // The outgoing bytes are copied before sending because a get writes its answer into the same
    // span. Answered bytes are reported only for a get that was actually sent, so a set or a held
    // request reports none.
    const std::vector<std::uint8_t> sent(data.begin(), data.end());
    const bool get = (property.flags & KSPROPERTY_TYPE_GET) != 0;
    Carry(e, [&] { return inner_->KsProperty(property, data); });
    Finish(e, sent, get && !e.held ? std::span<const std::uint8_t>(data) : std::span<const std::uint8_t>());
    return e.result;
  }

  // Keeps the inner interface and hands out this wrapper in its place, so that property-set calls
  // are observed as well. Set and Get call through innerSet_, so they rely on a successful query
  // having come first.
  PropertySetInterface* QueryPropertySet() override {
    innerSet_ = inner_->QueryPropertySet();
    return innerSet_ != nullptr ? this : nullptr;
  }

  HResult Set(const Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<const std::uint8_t> data) override {
    RequestEvent e;
    e.kind = RequestEvent::Kind::PropertySetSet;
    e.set = set;
    e.id = id;
    Carry(e, [&] { return innerSet_->Set(set, id, instance, data); });
    Finish(e, data, {});
    return e.result;
  }

  HResult Get(const Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<std::uint8_t> data) override {
    RequestEvent e;
    e.kind = RequestEvent::Kind::PropertySetGet;
    e.set = set;
    e.id = id;
    const std::vector<std::uint8_t> sent(data.begin(), data.end());
    Carry(e, [&] { return innerSet_->Get(set, id, instance, data); });
    Finish(e, sent, e.held ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data));
    return e.result;
  }

 private:
  // Sends the request unless the observer holds it back.
  template <typename Send>
  void Carry(RequestEvent& e, Send send) {
    e.atMs = owner_.NowMs();
    std::string why;
    const HResult held = owner_.BeforeRequest(why);
    if (held != kS_OK) {
      e.result = held;
      e.held = true;
      held_ = std::move(why);
      return;
    }
    held_.reset();
    e.result = send();
  }

  void Finish(RequestEvent& e, std::span<const std::uint8_t> sent, std::span<const std::uint8_t> answered) {
    e.tookMs = owner_.NowMs() - e.atMs;
    e.device = &path_;
    e.sent = sent;
    e.answered = answered;
    // Failure details are read only now, after held_ has been set or cleared for this request, so
    // they describe this request and not an earlier one.
    if (e.result != kS_OK) {
      e.error = FailureErrno();
      e.why = FailureText();
    }
    owner_.OnRequest(e);
  }

  ObservingPlatform& owner_;
  std::unique_ptr<BoundDevice> inner_;
  PropertySetInterface* innerSet_ = nullptr;
  std::string path_;
  std::optional<std::string> held_;  // the observer's words for the last request, when it held it back
};

ObservingPlatform::ObservingPlatform(CameraPlatform& inner, Clock* clock)
    : inner_(inner), clock_(clock), startMs_(clock ? clock->NowMs() : 0) {}

std::uint64_t ObservingPlatform::NowMs() { return clock_ ? clock_->NowMs() - startMs_ : 0; }

HResult ObservingPlatform::EnumerateDevices(std::size_t& count) {
  const std::uint64_t at = NowMs();
  const HResult r = inner_.EnumerateDevices(count);
  OnEnumerate(r, count, at, NowMs() - at);
  return r;
}

HResult ObservingPlatform::ReadFriendlyName(std::size_t index, std::string& name) {
  return inner_.ReadFriendlyName(index, name);
}

HResult ObservingPlatform::ReadDevicePath(std::size_t index, std::string& path) {
  return inner_.ReadDevicePath(index, path);
}

HResult ObservingPlatform::ReadUsbLocation(std::size_t index, UsbLocation& location) {
  return inner_.ReadUsbLocation(index, location);
}

HResult ObservingPlatform::BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) {
  const std::uint64_t at = NowMs();
  std::unique_ptr<BoundDevice> bound;
  const HResult r = inner_.BindDevice(index, bound);
  std::string path;
  // The path is read by the same index after binding. When it cannot be read, "#" and the index
  // name the device instead, e.g. "#1".
  if (inner_.ReadDevicePath(index, path) != kS_OK) path = "#" + std::to_string(index);
  OnBind(r, index, path, at);
  // A device is wrapped whenever one came back, even if the result is not success. When none came
  // back, the caller's pointer is cleared, so the caller never keeps an unwrapped or stale device.
  if (bound) {
    device = std::make_unique<Device>(*this, std::move(bound), std::move(path));
  } else {
    device.reset();
  }
  return r;
}

}  // namespace torvane::platform
