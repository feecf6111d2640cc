#include "simcam/SimCamera.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ObservingPlatform.h"
#include "platform/RequestTrace.h"

namespace torvane::simcam {

using platform::HResult;

Bytes SpiTransaction::Sent() const {
  Bytes b;
  for (const SpiByte& x : bytes)
    if (!x.receive) b.push_back(x.out);
  return b;
}

Bytes SpiTransaction::Received() const {
  Bytes b;
  for (const SpiByte& x : bytes)
    if (x.receive) b.push_back(x.in);
  return b;
}

Bytes SpiTransaction::Out() const {
  Bytes b;
  for (const SpiByte& x : bytes) b.push_back(x.out);
  return b;
}

Bytes SpiTransaction::In() const {
  Bytes b;
  for (const SpiByte& x : bytes) b.push_back(x.in);
  return b;
}

std::string FormatRequest(const RequestRecord& r) {
  platform::RequestEvent e;
  e.kind = r.kind == RequestKind::PropertySetSet   ? platform::RequestEvent::Kind::PropertySetSet
           : r.kind == RequestKind::PropertySetGet ? platform::RequestEvent::Kind::PropertySetGet
                                                   : platform::RequestEvent::Kind::Node;
  e.flags = r.flags;
  return std::to_string(r.device) + " " + platform::RequestDirection(e) + " sel=" + std::to_string(r.id) +
         " node=" + std::to_string(r.node) + " sent=" + platform::HexBytes(r.sent) +
         " answered=" + platform::HexBytes(r.answered) + " result=" + platform::ResultText(r.result);
}

namespace {

// Types of the topology nodes that are not the extension unit (camera terminal, processing unit,
// streaming output); what matters is only that they are not the vendor-specific type.
const platform::Guid kOtherNodeTypes[] = {
    platform::Guid::FromString("{DFF229E1-F70F-11D0-B917-00A0C9223196}"),
    platform::Guid::FromString("{DFF229E5-F70F-11D0-B917-00A0C9223196}"),
    platform::Guid::FromString("{DFF229E4-F70F-11D0-B917-00A0C9223196}"),
};

// Payload lengths of the unit's controls; selector 3 takes the 11-byte and the 12-byte form.
bool PayloadLengthFits(std::uint32_t selector, std::size_t length) {
  switch (selector) {
    case kSelectorRegister:
      return length == 4;
    case kSelectorTarget:
      return length == 8;
    case kSelectorWindow:
      return length == 11 || length == 12;
    case kSelectorBlockRead:
    case kSelectorDeviceInfo:
      return length == 12;
    default:
      return false;
  }
}

// The chip-id fallback block: ten little-endian 32-bit words.
constexpr std::size_t kFallbackBlockBytes = 40;
constexpr std::size_t kFallbackWordDirection = 5;  // 2 in the set, 1 in the get
constexpr std::size_t kFallbackWordRegister = 6;
constexpr std::size_t kFallbackWordValue = 7;
constexpr std::uint32_t kFallbackSet = 2;
constexpr std::uint32_t kFallbackGet = 1;

std::uint32_t Word(std::span<const std::uint8_t> block, std::size_t index) {
  std::uint32_t v = 0;
  for (std::size_t b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(block[4 * index + b]) << (8 * b);
  return v;
}

}  // namespace

// What the devices share and what each has alone.
//
// Shared by every device, read-only once the constructor is done: `config` (except what tests change
// through Timing() while the tool is idle), `units` (the vector and each unit's configuration), and
// `countTriggers`. Shared and mutable, each guarded on its own: the simulator-wide request count (an
// atomic; it numbers the log records and drives hot-plug), the simulator's clock (atomic), the last
// enumeration (`listMutex`), the monitors' state (`monitorMutex`) and the request log (`logMutex`). Lock
// order: a unit's mutex, then `monitorMutex` or `logMutex`; `listMutex` is never held with another.
//
// Each unit alone: its controller and flash, its request count, its logs and its faults, guarded by its
// own mutex for the whole of each request; with `timing.clockPerCamera` its clock too. So requests to
// different devices from different threads never wait for each other, and what a camera answers
// depends only on the requests it was sent (and, for hot-plug, on the simulator's count and clock).
struct SimCamera::Core {
  explicit Core(const SimConfig& c) : config(c) {}

  struct Unit {
    std::size_t index = 0;  // the simulator's device number
    DeviceConfig device;
    ControllerConfig controllerConfig;
    FlashConfig flashConfig;
    platform::VirtualClock ownClock;
    platform::VirtualClock* clock = nullptr;  // ownClock, or the simulator's
    std::optional<FlashPart> timedPart;       // the part with the configuration's busy times

    std::mutex mutex;  // held for the whole of each request to this device
    FaultConfig faults;
    std::unique_ptr<Controller> controller;  // null for a device that is not a camera
    std::uint16_t fallbackRegister = 0;      // latched by the property-set interface
    std::vector<RequestRecord> requests;
    std::vector<SpiTransaction> spi;
    std::uint64_t requestCount = 0;
    // Plugged or unplugged by hand (SetPlugged), which overrides the configuration's hot-plug.
    enum : int { kByConfiguration, kPluggedByHand, kUnpluggedByHand };
    std::atomic<int> byHand{kByConfiguration};

    bool IsCamera() const { return controller != nullptr; }
  };

  SimConfig config;
  platform::VirtualClock clock;
  std::vector<std::unique_ptr<Unit>> units;
  std::vector<std::uint64_t> countTriggers;  // request counts at which a device arrives or leaves, sorted
  std::atomic<std::uint64_t> requestCount{0};
  std::string lastError;

  // The request log the configuration names: every device's requests, one line each, in the order they
  // were answered. Guarded by `logMutex`, taken after a unit's mutex.
  std::mutex logMutex;
  std::ofstream requestLog;  // open while the configuration names a log
  std::string requestLogError;

  std::mutex listMutex;
  std::vector<std::size_t> listed;  // the last enumeration: units on the device list then

  std::mutex monitorMutex;
  std::condition_variable monitorCv;
  std::uint64_t triggerEpoch = 0;  // counts the count triggers reached; under monitorMutex

  // What one monitor has told and has still to tell; under monitorMutex. A change made by hand
  // (SetPlugged) goes straight into every monitor's queue, so that an unplug and a plug in quick
  // succession are told as two events, as the system tells them.
  struct MonitorState {
    std::vector<bool> reported;  // present as last told
    std::deque<platform::DeviceChange> pending;
    bool woken = false;
  };
  std::vector<MonitorState*> monitors;  // under monitorMutex

  // The merged views of the logs for tests (read while the tool is idle).
  mutable std::vector<RequestRecord> mergedRequests;
  mutable std::vector<std::size_t> mergedCursor;
  mutable std::vector<SpiTransaction> mergedSpi;

  static bool PresentAt(const HotPlugConfig& h, std::uint64_t count, std::uint64_t nowMs) {
    const bool arrives = h.arriveAfterRequests || h.arriveAtMs;
    const bool arrived = !arrives || (h.arriveAfterRequests && count >= *h.arriveAfterRequests) ||
                         (h.arriveAtMs && nowMs >= *h.arriveAtMs);
    const bool left =
        (h.leaveAfterRequests && count >= *h.leaveAfterRequests) || (h.leaveAtMs && nowMs >= *h.leaveAtMs);
    return arrived && !left;
  }
  static bool PresentNow(const Unit& u, std::uint64_t count, std::uint64_t nowMs) {
    switch (u.byHand.load()) {
      case Unit::kPluggedByHand: return true;
      case Unit::kUnpluggedByHand: return false;
      default: return PresentAt(u.device.hotPlug, count, nowMs);
    }
  }
  bool Present(const Unit& u) { return PresentNow(u, requestCount.load(), clock.NowMs()); }

  Unit* Listed(std::size_t index) {
    const std::lock_guard lock(listMutex);
    return index < listed.size() ? units[listed[index]].get() : nullptr;
  }

  // Wakes the monitors when the request just numbered makes a device arrive or leave.
  void NoteCount(std::uint64_t count) {
    if (!std::binary_search(countTriggers.begin(), countTriggers.end(), count)) return;
    const std::lock_guard lock(monitorMutex);
    ++triggerEpoch;
    monitorCv.notify_all();
  }

  // Numbers the request, spends its latency and applies hot-plug and the device's request-level faults.
  // kS_OK lets it through. Called with the unit's mutex held.
  HResult Arrive(Unit& u, RequestRecord& record, std::uint32_t id) {
    const std::uint64_t before = requestCount.fetch_add(1);
    record.number = before + 1;
    record.deviceNumber = ++u.requestCount;
    record.device = u.index;
    record.timeMs = u.clock->NowMs();
    NoteCount(record.number);
    const TimingConfig& t = config.timing;
    if (t.requestLatencyMs != 0) {
      u.clock->Advance(t.requestLatencyMs);
      // Only this device's lock is held: other cameras' requests go on meanwhile, as on a bus of
      // several cameras.
      if (t.realLatency) std::this_thread::sleep_for(std::chrono::milliseconds(t.requestLatencyMs));
    }
    if (!PresentNow(u, before, clock.NowMs())) return platform::kE_DEVICE_NOT_CONNECTED;
    const FaultConfig& f = u.faults;
    if (f.unplugAtRequest != 0 && record.deviceNumber >= f.unplugAtRequest) return platform::kE_DEVICE_NOT_CONNECTED;
    if (f.failRequest != 0 && record.deviceNumber == f.failRequest) return platform::kE_FAIL;
    if (f.failSelector && *f.failSelector == id) return platform::kE_FAIL;
    return platform::kS_OK;
  }

  // Logs the request with what it got, marking the SPI transactions it started, and writes it to the
  // request log when there is one. Unit's mutex held.
  void Record(Unit& u, RequestRecord& record, std::span<const std::uint8_t> answered, HResult r,
              std::size_t spiBefore) {
    for (std::size_t i = spiBefore; i < u.spi.size(); ++i) u.spi[i].request = record.number;
    record.answered.assign(answered.begin(), answered.end());
    record.result = r;
    {
      const std::lock_guard lock(logMutex);
      if (requestLog.is_open()) {
        requestLog << FormatRequest(record) << '\n';
        if (!requestLog && requestLogError.empty()) requestLogError = "cannot write the request log " + config.requestLog;
      }
    }
    u.requests.push_back(std::move(record));
  }

  HResult KsProperty(Unit& u, const platform::KsNodeProperty& p, std::span<std::uint8_t> data) {
    const std::lock_guard lock(u.mutex);
    RequestRecord record;
    record.kind = RequestKind::KsProperty;
    record.set = p.set;
    record.id = p.id;
    record.flags = p.flags;
    record.node = p.nodeId;
    record.sent.assign(data.begin(), data.end());
    const std::size_t spiBefore = u.spi.size();
    HResult r = Arrive(u, record, p.id);
    if (r == platform::kS_OK) r = Dispatch(u, p, data);
    Record(u, record, data, r, spiBefore);
    return r;
  }

  HResult Dispatch(Unit& u, const platform::KsNodeProperty& p, std::span<std::uint8_t> data) {
    using namespace platform;
    if (!u.IsCamera() || u.faults.noExtensionUnit) return kE_PROP_ID_UNSUPPORTED;
    if (p.set != kExtensionUnitSet || p.nodeId != u.device.extensionUnitNode) return kE_PROP_ID_UNSUPPORTED;
    // The request's reserved field is not looked at, as the platform's drivers do not look at it.
    Controller& c = *u.controller;
    if (p.flags == (KSPROPERTY_TYPE_SETSUPPORT | KSPROPERTY_TYPE_TOPOLOGY)) {
      // The support probe names the property set as a whole: property id 0 and no data.
      return p.id == kSelectorProbe && data.empty() ? kS_OK : kE_INVALIDARG;
    }
    if (p.id == kSelectorProbe || !c.HasSelector(p.id)) return kE_PROP_ID_UNSUPPORTED;
    const bool set = p.flags == (KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY);
    const bool get = p.flags == (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY);
    if (!set && !get) return kE_INVALIDARG;
    if (!PayloadLengthFits(p.id, data.size())) return kE_INVALIDARG;
    return set ? c.Set(p.id, data) : c.Get(p.id, data);
  }

  HResult PropertySet(Unit& u, bool isSet, const platform::Guid& set, std::uint32_t id,
                      std::span<const std::uint8_t> instance, std::span<std::uint8_t> data) {
    const std::lock_guard lock(u.mutex);
    RequestRecord record;
    record.kind = isSet ? RequestKind::PropertySetSet : RequestKind::PropertySetGet;
    record.set = set;
    record.id = id;
    record.sent.assign(data.begin(), data.end());
    const std::size_t spiBefore = u.spi.size();
    HResult r = Arrive(u, record, id);
    if (r == platform::kS_OK) r = PropertySetDispatch(u, isSet, set, id, instance, data);
    Record(u, record, data, r, spiBefore);
    return r;
  }

  static HResult PropertySetDispatch(Unit& u, bool isSet, const platform::Guid& set, std::uint32_t id,
                                     std::span<const std::uint8_t> instance, std::span<std::uint8_t> data) {
    using namespace platform;
    const ChipIdFallback answering = u.controllerConfig.chipIdFallback;
    const bool answers = u.IsCamera() && ((answering == ChipIdFallback::First && set == kChipIdPropertySetFirst) ||
                                          (answering == ChipIdFallback::Second && set == kChipIdPropertySetSecond));
    if (!answers) return kE_PROP_ID_UNSUPPORTED;
    if (id != 0 || instance.size() != kFallbackBlockBytes || data.size() != kFallbackBlockBytes) return kE_INVALIDARG;
    const std::uint32_t direction = Word(instance, kFallbackWordDirection);
    if (isSet && direction == kFallbackSet) {
      u.fallbackRegister = static_cast<std::uint16_t>(Word(instance, kFallbackWordRegister));
      return kS_OK;
    }
    if (!isSet && direction == kFallbackGet) {
      const std::uint8_t value = u.controller->ReadRegister(u.fallbackRegister);
      const std::size_t at = 4 * kFallbackWordValue;
      data[at] = value;
      data[at + 1] = data[at + 2] = data[at + 3] = 0;
      return kS_OK;
    }
    return kE_INVALIDARG;
  }

  // The earliest hot-plug time after `nowMs`, if any device still has one to come.
  std::optional<std::uint64_t> NextTimeTrigger(std::uint64_t nowMs) const {
    std::optional<std::uint64_t> next;
    for (const auto& u : units)
      for (const auto& t : {u->device.hotPlug.arriveAtMs, u->device.hotPlug.leaveAtMs})
        if (t && *t > nowMs && (!next || *t < *next)) next = t;
    return next;
  }
  static platform::DeviceChange ChangeOf(const Unit& u, bool present) {
    platform::DeviceChange change;
    change.kind = present ? platform::DeviceChange::Kind::Arrived : platform::DeviceChange::Kind::Removed;
    change.devicePath = u.device.devicePath;
    change.port = u.device.usbPort;
    return change;
  }
  bool CountTriggerPending() const {
    return !countTriggers.empty() && countTriggers.back() > requestCount.load();
  }
};

namespace {

using Unit = SimCamera::Core::Unit;

class SimBoundDevice final : public platform::BoundDevice, public platform::PropertySetInterface {
 public:
  SimBoundDevice(std::shared_ptr<SimCamera::Core> core, Unit& unit) : core_(std::move(core)), unit_(unit) {}

  HResult NodeCount(std::uint32_t& count) override {
    const DeviceConfig& d = unit_.device;
    if (!core_->Present(unit_)) return platform::kE_DEVICE_NOT_CONNECTED;
    if (!d.topologyReadable) return platform::kE_FAIL;
    count = d.nodeCount;
    return platform::kS_OK;
  }

  HResult NodeType(std::uint32_t node, platform::Guid& type) override {
    const DeviceConfig& d = unit_.device;
    if (!core_->Present(unit_)) return platform::kE_DEVICE_NOT_CONNECTED;
    if (!d.topologyReadable || node >= d.nodeCount) return platform::kE_INVALIDARG;
    if (unit_.IsCamera() && node == d.extensionUnitNode && !unit_.faults.noExtensionUnit) {
      type = platform::KSNODETYPE_DEV_SPECIFIC;
    } else {
      type = kOtherNodeTypes[node % std::size(kOtherNodeTypes)];
    }
    return platform::kS_OK;
  }

  HResult KsProperty(const platform::KsNodeProperty& property, std::span<std::uint8_t> data) override {
    return Note(core_->KsProperty(unit_, property, data), [&] {
      platform::RequestEvent e;
      e.flags = property.flags;
      return platform::RequestDirection(e) + " of selector " + std::to_string(property.id) + " on node " +
             std::to_string(property.nodeId);
    });
  }

  // What a driver would say about the last request when it failed, in the form the system's platform
  // uses: the device, the request, then the cause. Empty after a success.
  std::string FailureText() const override { return failure_; }

  platform::PropertySetInterface* QueryPropertySet() override {
    if (unit_.IsCamera() && unit_.controllerConfig.chipIdFallback == ChipIdFallback::Absent) return nullptr;
    return this;
  }

  HResult Set(const platform::Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<const std::uint8_t> data) override {
    std::vector<std::uint8_t> copy(data.begin(), data.end());  // a set does not write back
    return Note(core_->PropertySet(unit_, true, set, id, instance, copy),
                [&] { return "pset-set of " + set.ToString(); });
  }

  HResult Get(const platform::Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<std::uint8_t> data) override {
    return Note(core_->PropertySet(unit_, false, set, id, instance, data),
                [&] { return "pset-get of " + set.ToString(); });
  }

 private:
  template <typename Describe>
  HResult Note(HResult result, Describe request) {
    if (result == platform::kS_OK) {
      failure_.clear();
      return result;
    }
    const char* cause = "the camera refused the request";
    if (result == platform::kE_DEVICE_NOT_CONNECTED) cause = "the camera has been disconnected (unplugged)";
    if (result == platform::kE_PROP_ID_UNSUPPORTED) cause = "the camera knows no such unit, node or control";
    if (result == platform::kE_INVALIDARG) cause = "the request does not fit the control";
    failure_ = unit_.device.devicePath + ": " + request() + ": " + cause;
    return result;
  }

  std::shared_ptr<SimCamera::Core> core_;
  Unit& unit_;  // owned by core_
  std::string failure_;
};

// Tells the arrivals and departures of the simulator's devices. Its state is guarded by the core's
// monitorMutex. Changes due at a time are reached by moving the simulator's clock (a wait costs no real
// time); changes due at a request count come from the threads sending requests, so while one is still
// to come the wait also blocks, in real time, for a little while at most.
class SimDeviceMonitor final : public platform::DeviceMonitor {
 public:
  explicit SimDeviceMonitor(std::shared_ptr<SimCamera::Core> core) : core_(std::move(core)) {
    const std::lock_guard lock(core_->monitorMutex);
    for (const auto& u : core_->units) state_.reported.push_back(core_->Present(*u));
    core_->monitors.push_back(&state_);
  }
  ~SimDeviceMonitor() override {
    const std::lock_guard lock(core_->monitorMutex);
    std::erase(core_->monitors, &state_);
  }
  SimDeviceMonitor(const SimDeviceMonitor&) = delete;
  SimDeviceMonitor& operator=(const SimDeviceMonitor&) = delete;

  WaitResult Wait(std::uint32_t timeoutMs, platform::DeviceChange& change) override {
    SimCamera::Core& c = *core_;
    std::unique_lock lock(c.monitorMutex);
    const std::uint64_t deadline = c.clock.NowMs() + timeoutMs;
    for (;;) {
      if (state_.woken) {
        state_.woken = false;
        return WaitResult::Woken;
      }
      if (!state_.pending.empty()) {
        change = state_.pending.front();
        state_.pending.pop_front();
        return WaitResult::Changed;
      }
      if (Scan()) continue;
      const std::uint64_t now = c.clock.NowMs();
      if (now >= deadline) return WaitResult::TimedOut;
      if (const auto next = c.NextTimeTrigger(now); next && *next <= deadline) {
        c.clock.Advance(*next - now);
        continue;
      }
      if (c.CountTriggerPending()) {
        const std::uint64_t epoch = c.triggerEpoch;
        c.monitorCv.wait_for(lock, kRealWait, [&] { return state_.woken || c.triggerEpoch != epoch; });
        if (state_.woken || c.triggerEpoch != epoch) continue;
      }
      c.clock.Advance(deadline - now);
    }
  }

  void Wake() override {
    const std::lock_guard lock(core_->monitorMutex);
    state_.woken = true;
    core_->monitorCv.notify_all();
  }

  const std::string& LastError() const override { return noError_; }

 private:
  // How long a wait blocks in real time for a request to make a device arrive or leave.
  static constexpr std::chrono::milliseconds kRealWait{20};

  // Queues what changed since the last look, departures first (a unit swapped on one port leaves before
  // the next one arrives). True when something did.
  bool Scan() {
    std::vector<platform::DeviceChange> arrivals, removals;
    for (std::size_t i = 0; i < core_->units.size(); ++i) {
      const Unit& u = *core_->units[i];
      const bool present = core_->Present(u);
      if (present == state_.reported[i]) continue;
      state_.reported[i] = present;
      (present ? arrivals : removals).push_back(SimCamera::Core::ChangeOf(u, present));
    }
    for (auto& r : removals) state_.pending.push_back(std::move(r));
    for (auto& a : arrivals) state_.pending.push_back(std::move(a));
    return !state_.pending.empty();
  }

  std::shared_ptr<SimCamera::Core> core_;
  SimCamera::Core::MonitorState state_;
  std::string noError_;
};

}  // namespace

SimCamera::SimCamera(const SimConfig& config) : core_(std::make_shared<Core>(config)) {
  Core& c = *core_;
  auto fail = [&c](std::string error) {
    if (c.lastError.empty()) c.lastError = std::move(error);
  };
  if (!c.config.requestLog.empty()) {
    c.requestLog.open(c.config.requestLog, std::ios::out | std::ios::trunc);
    if (!c.requestLog) fail("cannot create the request log " + c.config.requestLog);
  }
  for (std::size_t i = 0; i < c.config.devices.size(); ++i) {
    const DeviceConfig& d = c.config.devices[i];
    auto unit = std::make_unique<Unit>();
    Unit& u = *unit;
    u.index = i;
    u.device = d;
    u.controllerConfig = d.controller.value_or(c.config.controller);
    u.flashConfig = d.flash.value_or(c.config.flash);
    u.faults = d.faults.value_or(c.config.faults);
    u.clock = c.config.timing.clockPerCamera ? &u.ownClock : &c.clock;
    if (d.kind == DeviceConfig::Kind::Camera) {
      const std::string who = d.flash ? "device " + std::to_string(i + 1) + ": " : std::string();
      const FlashPart* part = &DefaultFlashPart();
      if (u.flashConfig.customPart) {
        part = &*u.flashConfig.customPart;  // the unit keeps this copy of the configuration for its life
      } else if (const FlashPart* found = FindFlashPart(u.flashConfig.part)) {
        part = found;
      } else {
        fail(who + "unknown flash part \"" + u.flashConfig.part + "\"");
      }
      if (u.flashConfig.chipEraseMs || u.flashConfig.statusWriteMs) {
        u.timedPart = *part;
        if (u.flashConfig.chipEraseMs) u.timedPart->chipEraseMs = *u.flashConfig.chipEraseMs;
        if (u.flashConfig.statusWriteMs) u.timedPart->statusWriteMs = *u.flashConfig.statusWriteMs;
        part = &*u.timedPart;
      }
      u.controller = std::make_unique<Controller>(u.controllerConfig, *part, *u.clock, u.faults, u.spi, i);
      if (u.flashConfig.status) u.controller->Flash().SetStatus(*u.flashConfig.status);
      // Two cameras saving into one file would leave only the last one's flash in it.
      for (const auto& other : c.units)
        if (other->IsCamera() && !u.flashConfig.file.empty() && other->flashConfig.file == u.flashConfig.file)
          fail("devices " + std::to_string(other->index + 1) + " and " + std::to_string(i + 1) +
               " both keep their flash in \"" + u.flashConfig.file + "\"; give each camera its own flash file");
      std::string error;
      if (!u.flashConfig.file.empty() && !u.controller->Flash().Load(u.flashConfig.file, error)) fail(error);
    }
    for (const auto& n : {d.hotPlug.arriveAfterRequests, d.hotPlug.leaveAfterRequests})
      if (n) c.countTriggers.push_back(*n);
    c.units.push_back(std::move(unit));
  }
  std::sort(c.countTriggers.begin(), c.countTriggers.end());
  for (const auto& u : c.units)
    if (c.Present(*u)) c.listed.push_back(u->index);
}

SimCamera::~SimCamera() = default;

std::unique_ptr<SimCamera> SimCamera::FromConfigFile(const std::string& path, std::string& error) {
  ConfigParseResult parsed = LoadSimConfigFile(path);
  if (!parsed.config) {
    error = parsed.error;
    return nullptr;
  }
  auto sim = std::make_unique<SimCamera>(*parsed.config);
  if (!sim->LastError().empty()) {
    error = path + ": " + sim->LastError();
    return nullptr;
  }
  return sim;
}

HResult SimCamera::EnumerateDevices(std::size_t& count) {
  Core& c = *core_;
  if (c.config.enumerationFails) return platform::kE_FAIL;
  std::vector<std::size_t> present;
  for (const auto& u : c.units)
    if (c.Present(*u)) present.push_back(u->index);
  const std::lock_guard lock(c.listMutex);
  c.listed = std::move(present);
  count = c.listed.size();
  return count == 0 ? platform::kS_FALSE : platform::kS_OK;
}

HResult SimCamera::ReadFriendlyName(std::size_t index, std::string& name) {
  const Unit* u = core_->Listed(index);
  if (u == nullptr) return platform::kE_INVALIDARG;
  if (!u->device.friendlyNameReadable) return platform::kE_FAIL;
  name = u->device.friendlyName;
  return platform::kS_OK;
}

HResult SimCamera::ReadDevicePath(std::size_t index, std::string& path) {
  const Unit* u = core_->Listed(index);
  if (u == nullptr) return platform::kE_INVALIDARG;
  if (!u->device.devicePathReadable || (u->IsCamera() && u->faults.unreadableDevicePath)) return platform::kE_FAIL;
  path = u->device.devicePath;
  return platform::kS_OK;
}

HResult SimCamera::BindDevice(std::size_t index, std::unique_ptr<platform::BoundDevice>& device) {
  Unit* u = core_->Listed(index);
  if (u == nullptr) return platform::kE_INVALIDARG;
  if (!u->device.bindable) return platform::kE_NOINTERFACE;
  if (!core_->Present(*u)) return platform::kE_DEVICE_NOT_CONNECTED;
  device = std::make_unique<SimBoundDevice>(core_, *u);
  return platform::kS_OK;
}

HResult SimCamera::ReadUsbLocation(std::size_t index, platform::UsbLocation& location) {
  const Unit* u = core_->Listed(index);
  if (u == nullptr) return platform::kE_INVALIDARG;
  if (u->device.usbPort.empty()) return platform::kE_FAIL;  // not on USB
  location.port = u->device.usbPort;
  location.vendorId = u->device.usbVendorId;
  location.productId = u->device.usbProductId;
  return platform::kS_OK;
}

platform::VirtualClock& SimCamera::Clock() { return core_->clock; }

platform::VirtualClock& SimCamera::Clock(std::size_t device) {
  if (device >= core_->units.size()) {
    std::fprintf(stderr, "the simulator has no device %zu\n", device);
    std::abort();
  }
  return *core_->units[device]->clock;
}

platform::VirtualClock* SimCamera::ClockFor(const std::string& devicePath) {
  platform::VirtualClock* found = nullptr;
  for (const auto& u : core_->units) {
    if (u->device.devicePath != devicePath) continue;
    if (core_->Present(*u)) return u->clock;
    found = u->clock;
  }
  return found;
}

Controller& SimCamera::Camera(std::size_t deviceIndex) {
  if (deviceIndex >= core_->units.size() || !core_->units[deviceIndex]->IsCamera()) {
    std::fprintf(stderr, "simulated device %zu is not a camera\n", deviceIndex);
    std::abort();
  }
  return *core_->units[deviceIndex]->controller;
}

Controller& SimCamera::Camera() {
  for (const auto& u : core_->units)
    if (u->IsCamera()) return *u->controller;
  std::fprintf(stderr, "the simulator has no camera device\n");
  std::abort();
}

FaultConfig& SimCamera::Faults() {
  for (const auto& u : core_->units)
    if (u->IsCamera()) return u->faults;
  // No camera: the first device's, or (no device at all) the simulator's, which nothing reads.
  return core_->units.empty() ? core_->config.faults : core_->units.front()->faults;
}

FaultConfig& SimCamera::Faults(std::size_t device) {
  if (device >= core_->units.size()) {
    std::fprintf(stderr, "the simulator has no device %zu\n", device);
    std::abort();
  }
  return core_->units[device]->faults;
}

TimingConfig& SimCamera::Timing() { return core_->config.timing; }
const SimConfig& SimCamera::Config() const { return core_->config; }
std::size_t SimCamera::DeviceCount() const { return core_->units.size(); }
bool SimCamera::Present(std::size_t device) const {
  return device < core_->units.size() && core_->Present(*core_->units[device]);
}

const std::vector<RequestRecord>& SimCamera::Requests() const {
  Core& c = *core_;
  if (c.units.size() == 1) return c.units.front()->requests;
  // Records are only ever added with numbers above those merged so far: merge the new ones.
  c.mergedCursor.resize(c.units.size(), 0);
  std::vector<const RequestRecord*> fresh;
  for (std::size_t i = 0; i < c.units.size(); ++i) {
    const auto& log = c.units[i]->requests;
    for (std::size_t j = c.mergedCursor[i]; j < log.size(); ++j) fresh.push_back(&log[j]);
    c.mergedCursor[i] = log.size();
  }
  std::sort(fresh.begin(), fresh.end(), [](const auto* a, const auto* b) { return a->number < b->number; });
  for (const RequestRecord* r : fresh) c.mergedRequests.push_back(*r);
  return c.mergedRequests;
}

const std::vector<RequestRecord>& SimCamera::Requests(std::size_t device) const {
  return core_->units.at(device)->requests;
}

const std::vector<SpiTransaction>& SimCamera::SpiLog() const {
  Core& c = *core_;
  if (c.units.size() == 1) return c.units.front()->spi;
  // A transaction still running changes in place: the merged view is made afresh.
  c.mergedSpi.clear();
  for (const auto& u : c.units) c.mergedSpi.insert(c.mergedSpi.end(), u->spi.begin(), u->spi.end());
  std::stable_sort(c.mergedSpi.begin(), c.mergedSpi.end(),
                   [](const SpiTransaction& a, const SpiTransaction& b) { return a.request < b.request; });
  return c.mergedSpi;
}

const std::vector<SpiTransaction>& SimCamera::SpiLog(std::size_t device) const { return core_->units.at(device)->spi; }

std::vector<SpiTransaction> SimCamera::HostSpiLog() const {
  std::vector<SpiTransaction> host;
  for (const SpiTransaction& t : SpiLog())
    if (t.source == SpiSource::Host) host.push_back(t);
  return host;
}

std::vector<RegisterAccess> SimCamera::RegisterAccesses() const {
  std::vector<RegisterAccess> accesses;
  for (const RequestRecord& r : Requests()) {
    if (r.kind != RequestKind::KsProperty || r.id != kSelectorRegister || r.result != platform::kS_OK) continue;
    const bool set = (r.flags & platform::KSPROPERTY_TYPE_SET) != 0;
    const Bytes& p = set ? r.sent : r.answered;
    const auto address = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    if (set && p[3] == 0x00) accesses.push_back({RegisterAccess::Kind::Write, address, p[2]});
    if (!set) accesses.push_back({RegisterAccess::Kind::Read, address, p[2]});
  }
  return accesses;
}

void SimCamera::ClearLogs() {
  for (const auto& u : core_->units) {
    u->requests.clear();
    u->spi.clear();
    if (u->controller) u->controller->LogCleared();
  }
  core_->mergedRequests.clear();
  core_->mergedCursor.clear();
  core_->mergedSpi.clear();
}

std::uint64_t SimCamera::RequestCount() const { return core_->requestCount.load(); }
std::uint64_t SimCamera::RequestCount(std::size_t device) const { return core_->units.at(device)->requestCount; }

std::unique_ptr<platform::DeviceMonitor> SimCamera::Monitor() { return std::make_unique<SimDeviceMonitor>(core_); }

void SimCamera::SetPlugged(std::size_t device, bool plugged) {
  Core& c = *core_;
  Core::Unit& u = *c.units.at(device);
  const std::lock_guard lock(c.monitorMutex);
  const bool was = c.Present(u);
  u.byHand.store(plugged ? Core::Unit::kPluggedByHand : Core::Unit::kUnpluggedByHand);
  if (was == plugged) return;
  for (Core::MonitorState* monitor : c.monitors) {
    // What the monitor has not told yet is told first, so that the events keep their order.
    if (monitor->reported[device] != was) monitor->pending.push_back(Core::ChangeOf(u, was));
    monitor->pending.push_back(Core::ChangeOf(u, plugged));
    monitor->reported[device] = plugged;
  }
  c.monitorCv.notify_all();
}

bool SimCamera::SaveFlash(std::string& error) const {
  bool any = false;
  bool saved = true;
  for (const auto& u : core_->units) {
    if (!u->IsCamera() || u->flashConfig.file.empty()) continue;
    any = true;
    std::string problem;
    if (!u->controller->Flash().Save(u->flashConfig.file, problem)) {
      if (saved) error = problem;  // the first; the other cameras are still saved
      saved = false;
    }
  }
  if (!any) error = "no flash file is configured";
  return any && saved;
}

bool SimCamera::SaveFlash(const std::string& path, std::string& error) const {
  for (const auto& u : core_->units)
    if (u->IsCamera()) return u->controller->Flash().Save(path, error);
  error = "the simulator has no camera device";
  return false;
}

bool SimCamera::LoadFlash(const std::string& path, std::string& error) {
  for (const auto& u : core_->units)
    if (u->IsCamera()) return u->controller->Flash().Load(path, error);
  error = "the simulator has no camera device";
  return false;
}

const std::string& SimCamera::LastError() const { return core_->lastError; }

bool SimCamera::CloseRequestLog(std::string& error) {
  Core& c = *core_;
  const std::lock_guard lock(c.logMutex);
  if (c.requestLog.is_open()) {
    c.requestLog.close();
    if (!c.requestLog && c.requestLogError.empty())
      c.requestLogError = "cannot write the request log " + c.config.requestLog;
  }
  if (c.requestLogError.empty()) return true;
  error = c.requestLogError;
  return false;
}

}  // namespace torvane::simcam
