/*
 * Finds the configuration, then builds one SimCamModel per configuration path or reuses an
 * existing one. Each model runs every filter request under its own mutex. Each forwarded KS or
 * property-set request first brings the simulator's virtual clock up to the wall time elapsed
 * since the model was built. It then runs on the bound device and, when a log file is named,
 * appends one line with the bytes sent and answered. Filters bind through BindDevice and call
 * ReleaseFilter once each. When the live count reaches zero, the flash is written back if it
 * differs from the snapshot.
 */
#include "simcam/windows/SimCamModel.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/windows/WideText.h"

namespace torvane::simcam::windows {
namespace {

namespace fs = std::filesystem;
using platform::windows::Utf16ToAnsi;
using platform::windows::Utf16ToUtf8;

std::wstring Environment(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
  // Returns empty when the variable is unset, empty, or too long for the buffer; for a value that
  // doesn't fit, the API returns the size it would need, which is at least the buffer size.
  if (length == 0 || length >= std::size(value)) return {};
  return std::wstring(value, length);
}

// Formats bytes for the log; for example, {0x0A, 0xFF} gives "0A FF", and an empty span gives "-"
// so a log field is never blank.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char text[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(text, sizeof text, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += text;
  }
  return out.empty() ? "-" : out;
}

// Formats a result for the log; for example, E_INVALIDARG gives "0x80070057".
std::string Code(platform::HResult r) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(r));
  return text;
}

platform::Guid FromGUID(const GUID& g) {
  platform::Guid out;
  out.data1 = g.Data1;
  out.data2 = g.Data2;
  out.data3 = g.Data3;
  std::copy(std::begin(g.Data4), std::end(g.Data4), out.data4.begin());
  return out;
}

}  // namespace

std::wstring ConfigurationPath() {
  // The environment variable wins over the registry value.
  std::wstring path = Environment(kConfigVariable);
  if (!path.empty()) return path;
  const std::wstring key = std::wstring(L"CLSID\\") + kClassIdText + L"\\Configuration";
  wchar_t value[MAX_PATH * 4] = {};
  DWORD size = sizeof value;
  // An unreadable value, or one too long for the buffer, falls through to an empty path and so to
  // the default configuration.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS) {
    return value;
  }
  return {};
}

ConfigParseResult ReadConfiguration(const std::wstring& path) {
  // An empty path yields the default SimConfig with no error.
  if (path.empty()) {
    ConfigParseResult healthy;
    healthy.config = SimConfig{};
    return healthy;
  }
  ConfigParseResult read = LoadSimConfigFile(Utf16ToAnsi(path));
  if (read.config && !read.config->flash.file.empty()) {
    const fs::path file(read.config->flash.file);
    // For example, a flash file named flash.bin in a configuration at folder\cam.cfg becomes
    // folder\flash.bin.
    if (file.is_relative()) {
      read.config->flash.file = Utf16ToAnsi((fs::path(path).parent_path() / file).wstring());
    }
  }
  return read;
}

SimCamModel* SimCamModel::Get(std::string& error) {
  // One model per configuration: filters bound under the same configuration share it. Models live as
  // long as the process (or the server, when it is unloaded).
  static std::mutex creating;
  static std::map<std::wstring, std::unique_ptr<SimCamModel>> models;
  // Held across both lookup and construction, so two filters loading at once cannot build two
  // models for the same path.
  const std::lock_guard<std::mutex> lock(creating);
  const std::wstring path = ConfigurationPath();
  if (auto found = models.find(path); found != models.end()) return found->second.get();
  ConfigParseResult read = ReadConfiguration(path);
  if (!read.config) {
    error = read.error;
    return nullptr;
  }
  auto simulator = std::make_unique<SimCamera>(*read.config);
  // Failures are not cached, so the next Get reads the configuration again.
  if (!simulator->LastError().empty()) {
    error = Utf16ToUtf8(path) + ": " + simulator->LastError();
    return nullptr;
  }
  // The map entry is created only after the simulator was built successfully.
  std::unique_ptr<SimCamModel>& model = models[path];
  model.reset(new SimCamModel(std::move(*read.config), std::move(simulator)));
  return model.get();
}

SimCamModel::SimCamModel(SimConfig config, std::unique_ptr<SimCamera> simulator)
    : config_(std::move(config)),
      simulator_(std::move(simulator)),
      start_(std::chrono::steady_clock::now()),
      logPath_(Environment(kLogVariable)) {
  // The flash is snapshotted only when a camera device exists; otherwise saved_ stays empty and
  // SaveIfChanged never writes.
  for (const DeviceConfig& d : config_.devices) {
    if (d.kind == DeviceConfig::Kind::Camera) {
      saved_ = simulator_->Flash().Contents();
      break;
    }
  }
}

platform::HResult SimCamModel::BindDevice(std::size_t index, std::unique_ptr<platform::BoundDevice>& device) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const platform::HResult r = simulator_->BindDevice(index, device);
  // Only successful binds are counted, matching the filter destructor, which releases only when
  // bound.
  if (r == platform::kS_OK) ++liveFilters_;
  return r;
}

void SimCamModel::ReleaseFilter() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Never drops below zero; a save is tried only on the step from 1 to 0.
  if (liveFilters_ > 0 && --liveFilters_ == 0) SaveIfChanged();
}

// Runs under mutex_, since ReleaseFilter calls it with the lock held.
void SimCamModel::SaveIfChanged() {
  if (config_.flash.file.empty() || saved_.empty()) return;
  const std::vector<std::uint8_t>& now = simulator_->Flash().Contents();
  if (now == saved_) return;
  std::string error;
  if (simulator_->SaveFlash(error)) {
    // The snapshot moves only on success, so a failed save is tried again at the next last
    // release.
    saved_ = now;
  } else {
    Log("save-failed " + error);
    OutputDebugStringA(("torvane-simcam: " + error + "\n").c_str());
  }
}

void SimCamModel::CatchUpWithWallClock() {
  const auto real = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
  platform::VirtualClock& clock = simulator_->Clock();
  // For example, with 1500 ms elapsed and the virtual clock at 1200 ms, it advances 300 ms. A
  // clock already at 2000 ms is left alone, so it never moves back.
  if (real > clock.NowMs()) clock.Advance(real - clock.NowMs());
}

void SimCamModel::Log(const std::string& line) {
  if (logPath_.empty()) return;
  // Opens, appends and closes for each line, so the file can be read between requests; open or
  // write failures are ignored.
  const HANDLE file = CreateFileW(logPath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

platform::HResult SimCamModel::NodeCount(platform::BoundDevice& device, std::uint32_t& count) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Node queries take only the lock: no clock catch-up and no log line.
  return device.NodeCount(count);
}

platform::HResult SimCamModel::NodeType(platform::BoundDevice& device, std::uint32_t node, platform::Guid& type) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return device.NodeType(node, type);
}

platform::HResult SimCamModel::KsProperty(std::size_t index, platform::BoundDevice& device, const std::uint8_t* raw,
                                          std::uint32_t length, std::span<std::uint8_t> data,
                                          const std::string& through) {
  const std::lock_guard<std::mutex> lock(mutex_);
  CatchUpWithWallClock();
  // Copied before the device writes into `data`, so the log shows both what was sent and what was
  // answered.
  const std::vector<std::uint8_t> sent(data.begin(), data.end());
  platform::HResult r = platform::kE_INVALIDARG;
  // A node request carries the whole KSP_NODE; a shorter property buffer is refused, as a driver does.
  if (raw != nullptr && length >= platform::KsNodeProperty::kWireSize) {
    platform::KsNodeProperty property;
    property.set = platform::Guid::FromWire(std::span<const std::uint8_t, 16>(raw, 16));
    // Reads four bytes little-endian. After the 16-byte set GUID come id, flags, nodeId and
    // reserved at offsets 16, 20, 24 and 28; for example, bytes 02 00 00 00 at offset 16 give id
    // 2.
    auto word = [&](std::size_t at) {
      return static_cast<std::uint32_t>(raw[at]) | static_cast<std::uint32_t>(raw[at + 1]) << 8 |
             static_cast<std::uint32_t>(raw[at + 2]) << 16 | static_cast<std::uint32_t>(raw[at + 3]) << 24;
    };
    property.id = word(16);
    property.flags = word(20);
    property.nodeId = word(24);
    property.reserved = word(28);
    r = device.KsProperty(property, data);
  }
  if (!logPath_.empty()) {
    // At most the first 64 property bytes are logged; with a null buffer, none are.
    const std::size_t shown = raw == nullptr ? 0 : std::min<std::size_t>(length, 64);
    // logged_ numbers each line across both request kinds.
    Log(std::to_string(++logged_) + " ks device=" + std::to_string(index) + " via=" + through +
        " property=" + Hex(std::span<const std::uint8_t>(raw, shown)) + " length=" + std::to_string(length) +
        " data=" + std::to_string(data.size()) + " sent=" + Hex(sent) + " answered=" + Hex(data) +
        " result=" + Code(r));
  }
  return r;
}

platform::HResult SimCamModel::PropertySet(std::size_t index, platform::BoundDevice& device, bool isSet,
                                           const GUID& set, std::uint32_t id, std::span<const std::uint8_t> instance,
                                           std::span<std::uint8_t> data) {
  const std::lock_guard<std::mutex> lock(mutex_);
  CatchUpWithWallClock();
  const std::vector<std::uint8_t> sent(data.begin(), data.end());
  platform::PropertySetInterface* properties = device.QueryPropertySet();
  const platform::Guid which = FromGUID(set);
  // A device without a property set gives E_NOINTERFACE, and the request is still logged.
  platform::HResult r = platform::kE_NOINTERFACE;
  if (properties != nullptr) {
    r = isSet ? properties->Set(which, id, instance, data) : properties->Get(which, id, instance, data);
  }
  if (!logPath_.empty()) {
    Log(std::to_string(++logged_) + (isSet ? " propertyset-set" : " propertyset-get") +
        " device=" + std::to_string(index) + " set=" + which.ToString() + " id=" + std::to_string(id) +
        " instance=" + Hex(instance) + " sent=" + Hex(sent) + " answered=" + Hex(data) + " result=" + Code(r));
  }
  return r;
}

}  // namespace torvane::simcam::windows
