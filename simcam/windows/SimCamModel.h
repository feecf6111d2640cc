// The simulated camera inside the COM server: one simulator model per process (and configuration),
// built from the same configuration keys as everywhere else (simcam/README.md), shared by every filter
// object the server hands out. Each filter stands for one device of the model, so several registered
// devices are served by one class.
//
// Time: the model's clock never runs behind the wall clock (a chip erase of 1000 ms takes a second, as on
// a bench); it runs ahead when the model itself waits, as the controller does for a window write.
// Persistence: the flash file of the configuration is loaded when the model is built and saved whenever
// the last filter of the process is released, when its contents changed.
// Request log: when TORVANE_SIMCAM_LOG names a file, every request that reaches a filter is appended to
// it as one line, with the 32 bytes of the KSP_NODE exactly as they arrived.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/CameraPlatform.h"
#include "simcam/SimCamera.h"

namespace torvane::simcam::windows {

// The class of the simulated camera's filter: {AFD5A52A-B01F-4343-9D7D-65E8FF2D2EB9}.
inline constexpr CLSID kCLSID_TorvaneSimulatedCamera = {
    0xAFD5A52A, 0xB01F, 0x4343, {0x9D, 0x7D, 0x65, 0xE8, 0xFF, 0x2D, 0x2E, 0xB9}};
inline constexpr const wchar_t* kClassIdText = L"{AFD5A52A-B01F-4343-9D7D-65E8FF2D2EB9}";

// Environment variables of the server.
inline constexpr const wchar_t* kConfigVariable = L"TORVANE_SIMCAM_CONFIG";
inline constexpr const wchar_t* kLogVariable = L"TORVANE_SIMCAM_LOG";

// Where the configuration comes from: the environment variable when it is set, else the file named at
// registration (kept under the class's key), else none (one healthy camera).
std::wstring ConfigurationPath();

// Reads the configuration at `path` (empty: the default one). A relative flash_file is taken relative to
// the configuration's folder, since the programs using the camera run from anywhere.
ConfigParseResult ReadConfiguration(const std::wstring& path);

class SimCamModel {
 public:
  // The model of the configuration in force (ConfigurationPath), built on first use; nullptr (with
  // `error` set) when the configuration is bad.
  static SimCamModel* Get(std::string& error);

  // Binds device `index` of the model for a filter; counts the filter as live until ReleaseFilter.
  platform::HResult BindDevice(std::size_t index, std::unique_ptr<platform::BoundDevice>& device);
  void ReleaseFilter();
  const SimConfig& Config() const { return config_; }

  // The calls a filter forwards, each under the model's lock, with the clock brought up to the wall
  // clock first and the request logged.
  platform::HResult NodeCount(platform::BoundDevice& device, std::uint32_t& count);
  platform::HResult NodeType(platform::BoundDevice& device, std::uint32_t node, platform::Guid& type);
  // `raw` is the property buffer as the caller passed it (`length` bytes); `through` says whether it
  // came through the filter's IKsControl or a node instance's.
  platform::HResult KsProperty(std::size_t index, platform::BoundDevice& device, const std::uint8_t* raw,
                               std::uint32_t length, std::span<std::uint8_t> data, const std::string& through);
  platform::HResult PropertySet(std::size_t index, platform::BoundDevice& device, bool isSet, const GUID& set,
                                std::uint32_t id, std::span<const std::uint8_t> instance, std::span<std::uint8_t> data);

 private:
  SimCamModel(SimConfig config, std::unique_ptr<SimCamera> simulator);
  void CatchUpWithWallClock();
  void Log(const std::string& line);
  void SaveIfChanged();

  std::mutex mutex_;
  SimConfig config_;
  std::unique_ptr<SimCamera> simulator_;
  std::chrono::steady_clock::time_point start_;
  std::size_t liveFilters_ = 0;
  std::vector<std::uint8_t> saved_;  // the flash as loaded or last saved
  std::wstring logPath_;
  std::uint64_t logged_ = 0;
};

}  // namespace torvane::simcam::windows
