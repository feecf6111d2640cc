// Watches every request the camera link sends to one camera: counts them, keeps the last one that failed
// (its result code and the platform's own text for it), and makes every request fail unsent once a stop
// has been asked for (an interrupt). It sits in front of a platform as a platform of its own, so the
// dialog-level link and the back end, which bind their devices separately, are both watched.
//
// A stop makes the next request fail with kE_ABORT: the running operation then ends through its ordinary
// failure path (bank flags reset, back end left as after any failure) at the next request boundary.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/CameraPlatform.h"

namespace torvane::platform {

// The code of a request that was not sent because a stop was asked for.
constexpr HResult kE_ABORT = ToHResult(0x80004004u);

struct RequestFailure {
  HResult code = kS_OK;  // kS_OK: no request has failed
  std::string text;      // the platform's explanation, or empty when it gave none
};

// What a failed request's code says about the camera.
enum class FailureKind {
  Refused,       // the camera answered, but not with success
  Disconnected,  // the camera is gone or stopped answering (unplugged, timed out)
  Interrupted,   // not sent: a stop was asked for
};
FailureKind KindOf(HResult code);

class RequestWatch final : public CameraPlatform {
 public:
  explicit RequestWatch(CameraPlatform& inner);

  // `flag`, when set, is read before every request; true stops every request from then on. May be null.
  void SetStopFlag(const std::atomic<bool>* flag) { stopFlag_ = flag; }
  bool StopRequested() const { return stopFlag_ != nullptr && stopFlag_->load(); }

  // Requests tried (sent, or refused unsent because of a stop), and those that failed.
  std::uint64_t Requests() const { return state_->requests; }
  std::uint64_t Failures() const { return state_->failures; }
  const RequestFailure& LastFailure() const { return state_->last; }

  HResult EnumerateDevices(std::size_t& count) override { return inner_.EnumerateDevices(count); }
  HResult ReadFriendlyName(std::size_t index, std::string& name) override {
    return inner_.ReadFriendlyName(index, name);
  }
  HResult ReadDevicePath(std::size_t index, std::string& path) override { return inner_.ReadDevicePath(index, path); }
  HResult BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) override;

  struct State {
    std::uint64_t requests = 0;
    std::uint64_t failures = 0;
    RequestFailure last;
  };

 private:
  CameraPlatform& inner_;
  const std::atomic<bool>* stopFlag_ = nullptr;
  // Shared with the devices it binds, which may outlive a rebinding.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace torvane::platform
