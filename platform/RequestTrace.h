// A decorator that writes every request a camera platform carries to a trace, one line each, and passes
// everything through unchanged: what `torvane --trace FILE` puts in front of the real or simulated
// platform, so that a bench can send what its camera said. Without the option it is not there at all. Lines are `key=value` words separated by spaces, `why=` last (it runs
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
// Cameras worked on by several threads at once share one trace: each line is written whole, the lines of
// different cameras interleaved in the order their requests ended (the device= word tells them apart).
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <span>
#include <string>

#include "platform/ObservingPlatform.h"

namespace torvane::platform {

class RequestTrace final : public ObservingPlatform {
 public:
  // Writes the heading line at once.
  RequestTrace(CameraPlatform& inner, Clock& clock, std::ostream& out);

 protected:
  void OnEnumerate(HResult result, std::size_t count, std::uint64_t atMs, std::uint64_t tookMs) override;
  void OnBind(HResult result, std::size_t index, const std::string& device, std::uint64_t atMs) override;
  void OnRequest(const RequestEvent& event) override;

 private:
  std::mutex mutex_;  // one line at a time
  std::ostream& out_;
};

// The trace line of one request, without its line end.
std::string FormatTraceLine(const RequestEvent& event);

// Bytes as the trace and the simulator's request log write them: two lower-case hex digits each, no
// separator; "-" for none.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace torvane::platform
