// Decorators that watch the requests a camera platform carries and pass everything through unchanged.
//
// `RequestTrace` writes every request to a trace, one line each: what `torvane --trace FILE` puts in
// front of the real or simulated platform, so that a bench can send what its camera said. Without the
// option it is not there at all. Lines are `key=value` words separated by spaces, `why=` last (it runs
// to the end of the line); times are milliseconds on the injected clock since the trace began:
//
//   # torvane request trace: at took device node direction sel sent answered result [errno] [why]
//   at=0 took=2 enumerate count=2 result=0x00000000
//   at=2 took=0 bind index=0 device=/dev/video0 result=0x00000000
//   at=3 took=1 device=/dev/video0 node=2 set sel=1 sent=1f1000ff answered=- result=0x00000000
//   at=4 took=0 device=/dev/video0 node=2 get sel=1 sent=00000000 answered=1f1032ff result=0x00000000
//   at=9 took=0 device=/dev/video0 node=2 set sel=3 sent=... answered=- result=0x80004005 errno=EPIPE why=...
//
// direction is set, get or support (the set-support probe; on Linux answered from the descriptors,
// nothing sent), pset-set or pset-get (the property-set interface), or flags=0x... for anything else.
//
// `FailureWatch` keeps only the last request that failed, for a command to name the cause of its
// failure.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/CameraPlatform.h"
#include "platform/Clock.h"

namespace torvane::platform {

// One request as the decorators see it.
struct RequestEvent {
  enum class Kind { Node, PropertySetSet, PropertySetGet };
  Kind kind = Kind::Node;
  const std::string* device = nullptr;  // the device path read when it was bound
  std::uint32_t node = 0;
  std::uint32_t flags = 0;
  Guid set;
  std::uint32_t id = 0;
  std::span<const std::uint8_t> sent;
  std::span<const std::uint8_t> answered;  // empty for a set
  HResult result = kS_OK;
  int error = 0;     // the system's error number, where the platform has one
  std::string why;   // the platform's own words, where it has them
  std::uint64_t atMs = 0;
  std::uint64_t tookMs = 0;
};

// The common part: wraps the platform and the devices it binds, and hands each request to OnRequest.
class ObservingPlatform : public CameraPlatform {
 public:
  // `clock` times the requests; nullptr leaves the times at 0.
  ObservingPlatform(CameraPlatform& inner, Clock* clock);

  HResult EnumerateDevices(std::size_t& count) override;
  HResult ReadFriendlyName(std::size_t index, std::string& name) override;
  HResult ReadDevicePath(std::size_t index, std::string& path) override;
  HResult BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) override;

  std::uint64_t NowMs();

 protected:
  virtual void OnEnumerate(HResult, std::size_t /*count*/, std::uint64_t /*atMs*/, std::uint64_t /*tookMs*/) {}
  virtual void OnBind(HResult, std::size_t /*index*/, const std::string& /*device*/, std::uint64_t /*atMs*/) {}
  virtual void OnRequest(const RequestEvent& event) = 0;

 private:
  class Device;
  friend class Device;

  CameraPlatform& inner_;
  Clock* clock_;
  std::uint64_t startMs_ = 0;
};

class RequestTrace final : public ObservingPlatform {
 public:
  // Writes the heading line at once.
  RequestTrace(CameraPlatform& inner, Clock& clock, std::ostream& out);

 protected:
  void OnEnumerate(HResult result, std::size_t count, std::uint64_t atMs, std::uint64_t tookMs) override;
  void OnBind(HResult result, std::size_t index, const std::string& device, std::uint64_t atMs) override;
  void OnRequest(const RequestEvent& event) override;

 private:
  std::ostream& out_;
};

// The trace line of one request, without its line end.
std::string FormatTraceLine(const RequestEvent& event);

// Bytes as the trace and the simulator's request log write them: two lower-case hex digits each, no
// separator; "-" for none.
std::string HexBytes(std::span<const std::uint8_t> bytes);

class FailureWatch final : public ObservingPlatform {
 public:
  explicit FailureWatch(CameraPlatform& inner);
  // The platform's words for the last failed request, or "set of selector 3 on node 2 of /dev/video0:
  // result 0x80004005" where it has none; empty when no request has failed.
  const std::string& LastFailure() const { return lastFailure_; }

 protected:
  void OnRequest(const RequestEvent& event) override;

 private:
  std::string lastFailure_;
};

}  // namespace torvane::platform
