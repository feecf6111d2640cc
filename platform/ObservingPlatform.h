// The common part of the decorators that watch the requests a camera platform carries (the request
// trace, the request watch): a platform in front of another that wraps the devices it binds and hands
// each request, after it was carried, to OnRequest. Everything passes through unchanged (the device
// list, names, paths, USB locations), except that a decorator may hold a request back before it is sent
// (BeforeRequest).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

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
  bool held = false;  // not sent: BeforeRequest refused it
  int error = 0;      // the system's error number, where the platform has one
  std::string why;    // the platform's own words, where it has them
  std::uint64_t atMs = 0;
  std::uint64_t tookMs = 0;
};

// "set", "get", "support" (the set-support probe), "pset-set", "pset-get" (the property-set
// interface), or "flags=0x..." for anything else.
std::string RequestDirection(const RequestEvent& event);

// The request without its outcome: "set of selector 3 on node 2 of /dev/video0".
std::string DescribeRequest(const RequestEvent& event);

// A result code as the trace writes it: "0x80004005".
std::string ResultText(HResult result);

class ObservingPlatform : public CameraPlatform {
 public:
  // `clock` times the requests; nullptr leaves the times at 0.
  ObservingPlatform(CameraPlatform& inner, Clock* clock);

  HResult EnumerateDevices(std::size_t& count) override;
  HResult ReadFriendlyName(std::size_t index, std::string& name) override;
  HResult ReadDevicePath(std::size_t index, std::string& path) override;
  HResult BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) override;
  HResult ReadUsbLocation(std::size_t index, UsbLocation& location) override;

  std::uint64_t NowMs();

 protected:
  virtual void OnEnumerate(HResult, std::size_t /*count*/, std::uint64_t /*atMs*/, std::uint64_t /*tookMs*/) {}
  virtual void OnBind(HResult, std::size_t /*index*/, const std::string& /*device*/, std::uint64_t /*atMs*/) {}
  // Asked before every request: kS_OK sends it; anything else fails it unsent with that result, and
  // `why` becomes the device's FailureText.
  virtual HResult BeforeRequest(std::string& /*why*/) { return kS_OK; }
  // Every request, sent or held back, once it has its result.
  virtual void OnRequest(const RequestEvent& event) = 0;

 private:
  class Device;
  friend class Device;

  CameraPlatform& inner_;
  Clock* clock_;
  std::uint64_t startMs_ = 0;
};

}  // namespace torvane::platform
