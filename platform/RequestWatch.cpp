/*
 * Classifies failure codes and puts the watch's stop check and request counting on
 * ObservingPlatform's hooks.
 */
#include "platform/RequestWatch.h"

namespace torvane::platform {

FailureKind KindOf(HResult code) {
  if (code == kE_ABORT) return FailureKind::Interrupted;
  if (code == kE_DEVICE_NOT_CONNECTED || code == kE_TIMEOUT) return FailureKind::Disconnected;
  return FailureKind::Refused;
}

RequestWatch::RequestWatch(CameraPlatform& inner) : ObservingPlatform(inner, nullptr) {}

HResult RequestWatch::BeforeRequest(std::string& why) {
  if (!StopRequested()) return kS_OK;
  why = "interrupted: the request was not sent";
  return kE_ABORT;
}

void RequestWatch::OnRequest(const RequestEvent& e) {
  ++requests_;
  if (e.result == kS_OK) return;
  ++failures_;
  // When the platform gives no words of its own, the request's description stands in, so the
  // stored text is never empty.
  last_ = RequestFailure{e.result, e.error, e.why.empty() ? DescribeRequest(e) : e.why};
}

}  // namespace torvane::platform
