// Watches every request to the cameras a platform binds (extension-unit and property-set requests
// alike): counts them, keeps the last one that failed (its result code, the system's error number and
// the platform's own words for it), and makes every request fail unsent once a stop has been asked for
// (an interrupt). It stands in front of a platform as a platform of its own, so that the dialog-level
// link and the back end, which bind their devices separately, are both watched; every operation's
// camera context has one, and a failed operation names its cause from it.
//
// A stop makes the next request fail with kE_ABORT: the running operation then ends through its ordinary
// failure path (bank flags reset, back end left as after any failure) at the next request boundary.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ObservingPlatform.h"

namespace torvane::platform {

// The code of a request that was not sent because a stop was asked for.
constexpr HResult kE_ABORT = ToHResult(0x80004004u);

struct RequestFailure {
  HResult code = kS_OK;  // kS_OK: no request has failed
  int error = 0;         // the system's error number behind it, where the platform has one
  // The platform's own words, which name the device and the request ("/dev/video0: SET_CUR of selector
  // 3 on unit 4: the camera refused the request (out of range) (ERANGE: ...)"); where it has none, the
  // request itself ("set of selector 3 on node 2 of /dev/video0").
  std::string text;
};

// What a failed request's code says about the camera.
enum class FailureKind {
  Refused,       // the camera answered, but not with success
  Disconnected,  // the camera is gone or stopped answering (unplugged, timed out)
  Interrupted,   // not sent: a stop was asked for
};
FailureKind KindOf(HResult code);

class RequestWatch final : public ObservingPlatform {
 public:
  explicit RequestWatch(CameraPlatform& inner);

  // `flag`, when set, is read before every request; true stops every request from then on. May be null.
  void SetStopFlag(const std::atomic<bool>* flag) { stopFlag_ = flag; }
  bool StopRequested() const { return stopFlag_ != nullptr && stopFlag_->load(); }

  // Requests tried (sent, or refused unsent because of a stop), and those that failed.
  std::uint64_t Requests() const { return requests_; }
  std::uint64_t Failures() const { return failures_; }
  const RequestFailure& LastFailure() const { return last_; }

 protected:
  HResult BeforeRequest(std::string& why) override;
  void OnRequest(const RequestEvent& event) override;

 private:
  const std::atomic<bool>* stopFlag_ = nullptr;
  std::uint64_t requests_ = 0;
  std::uint64_t failures_ = 0;
  RequestFailure last_;
};

}  // namespace torvane::platform
