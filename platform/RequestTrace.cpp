#include "platform/RequestTrace.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace torvane::platform {

namespace {

std::string ResultText(HResult result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
  return text;
}

std::string ErrnoName(int error) {
#if defined(__GLIBC__)
  if (const char* name = ::strerrorname_np(error)) return name;
#endif
  return std::to_string(error);
}

std::string Direction(const RequestEvent& e) {
  switch (e.kind) {
    case RequestEvent::Kind::PropertySetSet: return "pset-set";
    case RequestEvent::Kind::PropertySetGet: return "pset-get";
    case RequestEvent::Kind::Node: break;
  }
  if (e.flags == (KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY)) return "set";
  if (e.flags == (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY)) return "get";
  if (e.flags == (KSPROPERTY_TYPE_SETSUPPORT | KSPROPERTY_TYPE_TOPOLOGY)) return "support";
  char text[24];
  std::snprintf(text, sizeof text, "flags=0x%08x", e.flags);
  return text;
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "-";
  std::string text;
  text.reserve(bytes.size() * 2);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// A bound device seen through the observer: every request is timed, handed on and reported.
class ObservingPlatform::Device final : public BoundDevice, public PropertySetInterface {
 public:
  Device(ObservingPlatform& owner, std::unique_ptr<BoundDevice> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  HResult NodeCount(std::uint32_t& count) override { return inner_->NodeCount(count); }
  HResult NodeType(std::uint32_t node, Guid& type) override { return inner_->NodeType(node, type); }
  std::string FailureText() const override { return inner_->FailureText(); }
  int FailureErrno() const override { return inner_->FailureErrno(); }

  HResult KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) override {
    RequestEvent e;
    e.kind = RequestEvent::Kind::Node;
    e.node = property.nodeId;
    e.flags = property.flags;
    e.set = property.set;
    e.id = property.id;
    const std::vector<std::uint8_t> sent(data.begin(), data.end());
    e.atMs = owner_.NowMs();
    e.result = inner_->KsProperty(property, data);
    Finish(e, sent, (property.flags & KSPROPERTY_TYPE_GET) != 0 ? std::span<const std::uint8_t>(data)
                                                                 : std::span<const std::uint8_t>());
    return e.result;
  }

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
    e.atMs = owner_.NowMs();
    e.result = innerSet_->Set(set, id, instance, data);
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
    e.atMs = owner_.NowMs();
    e.result = innerSet_->Get(set, id, instance, data);
    Finish(e, sent, data);
    return e.result;
  }

 private:
  void Finish(RequestEvent& e, std::span<const std::uint8_t> sent, std::span<const std::uint8_t> answered) {
    e.tookMs = owner_.NowMs() - e.atMs;
    e.device = &path_;
    e.sent = sent;
    e.answered = answered;
    if (e.result != kS_OK) {
      e.error = inner_->FailureErrno();
      e.why = inner_->FailureText();
    }
    owner_.OnRequest(e);
  }

  ObservingPlatform& owner_;
  std::unique_ptr<BoundDevice> inner_;
  PropertySetInterface* innerSet_ = nullptr;
  std::string path_;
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

HResult ObservingPlatform::BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) {
  const std::uint64_t at = NowMs();
  std::unique_ptr<BoundDevice> bound;
  const HResult r = inner_.BindDevice(index, bound);
  std::string path;
  if (inner_.ReadDevicePath(index, path) != kS_OK) path = "#" + std::to_string(index);
  OnBind(r, index, path, at);
  if (bound) {
    device = std::make_unique<Device>(*this, std::move(bound), std::move(path));
  } else {
    device.reset();
  }
  return r;
}

std::string FormatTraceLine(const RequestEvent& e) {
  std::string line = "at=" + std::to_string(e.atMs) + " took=" + std::to_string(e.tookMs) +
                     " device=" + (e.device ? *e.device : std::string("?"));
  if (e.kind == RequestEvent::Kind::Node) {
    line += " node=" + std::to_string(e.node) + " " + Direction(e);
  } else {
    line += " " + Direction(e) + " set=" + e.set.ToString();
  }
  line += " sel=" + std::to_string(e.id) + " sent=" + HexBytes(e.sent) + " answered=" + HexBytes(e.answered) +
          " result=" + ResultText(e.result);
  if (e.error != 0) line += " errno=" + ErrnoName(e.error);
  if (!e.why.empty()) {
    std::string why = e.why;
    for (char& c : why)
      if (c == '\n' || c == '\r') c = ' ';
    line += " why=" + why;
  }
  return line;
}

RequestTrace::RequestTrace(CameraPlatform& inner, Clock& clock, std::ostream& out)
    : ObservingPlatform(inner, &clock), out_(out) {
  out_ << "# torvane request trace: at took device node direction sel sent answered result [errno] [why]\n";
}

void RequestTrace::OnEnumerate(HResult result, std::size_t count, std::uint64_t atMs, std::uint64_t tookMs) {
  out_ << "at=" << atMs << " took=" << tookMs << " enumerate count=" << count << " result=" << ResultText(result)
       << '\n';
}

void RequestTrace::OnBind(HResult result, std::size_t index, const std::string& device, std::uint64_t atMs) {
  out_ << "at=" << atMs << " took=" << NowMs() - atMs << " bind index=" << index << " device=" << device
       << " result=" << ResultText(result) << '\n';
}

void RequestTrace::OnRequest(const RequestEvent& event) { out_ << FormatTraceLine(event) << '\n'; }

FailureWatch::FailureWatch(CameraPlatform& inner) : ObservingPlatform(inner, nullptr) {}

void FailureWatch::OnRequest(const RequestEvent& e) {
  if (e.result == kS_OK) return;
  if (!e.why.empty()) {  // the platform's own words name the device and the request already
    lastFailure_ = e.why;
    return;
  }
  std::string what = Direction(e);
  if (e.kind == RequestEvent::Kind::Node) {
    what += " of selector " + std::to_string(e.id) + " on node " + std::to_string(e.node);
  } else {
    what += " of " + e.set.ToString();
  }
  lastFailure_ = what + " of " + (e.device ? *e.device : std::string("?")) + ": result " + ResultText(e.result);
}

}  // namespace torvane::platform
