// The camera-platform layer over COM, DirectShow and kernel streaming: the video input devices of the
// system device enumerator, a bound device is the capture filter of a device moniker, its topology is
// the filter's IKsTopologyInfo, and a node request is one IKsControl::KsProperty with a 32-byte
// KSP_NODE. Every result of a platform call is passed up unchanged: exactly S_OK is success.
//
//   torvane::platform::windows::DirectShowCameras cameras;
//   std::size_t count = 0;
//   cameras.EnumerateDevices(count);  // S_OK; S_FALSE when the video input category is empty
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SystemCameras.h"
#include "platform/windows/ComPtr.h"

namespace torvane::platform::windows {

// A capture filter. Interfaces are queried for each call and released at its end.
class DirectShowDevice final : public BoundDevice {
 public:
  explicit DirectShowDevice(ComPtr<IBaseFilter> filter);
  ~DirectShowDevice() override;

  HResult NodeCount(std::uint32_t& count) override;
  HResult NodeType(std::uint32_t node, Guid& type) override;
  // A get or set goes to the filter's own IKsControl. The set-support probe goes to an instance of
  // the node it names (IKsTopologyInfo::CreateNodeInstance), as the node search asks each node: a node
  // that yields no instance answers with the failure of that call.
  HResult KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) override;
  PropertySetInterface* QueryPropertySet() override;

  IBaseFilter* Filter() const { return filter_.Get(); }

 private:
  class PropertySet;
  ComPtr<IBaseFilter> filter_;
  std::unique_ptr<PropertySet> propertySet_;
};

class DirectShowCameras final : public SystemCameras {
 public:
  DirectShowCameras();
  ~DirectShowCameras() override;

  // Initialises COM on the calling thread first (once per thread). S_OK with the devices of the video
  // input category; S_FALSE when the class enumerator cannot be had or the category is empty; the
  // failure of CoCreateInstance when there is no system device enumerator.
  HResult EnumerateDevices(std::size_t& count) override;
  HResult ReadFriendlyName(std::size_t index, std::string& name) override;   // UTF-8
  HResult ReadDevicePath(std::size_t index, std::string& path) override;     // the ANSI code page
  HResult BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) override;
  std::string LastError() const override;
  // ReadUsbLocation keeps the default, E_NOTIMPL: see SystemCameras.h.
  bool TellsUsbLocations() const override { return false; }

 private:
  HResult ReadProperty(std::size_t index, const wchar_t* name, std::wstring& value);

  mutable std::mutex mutex_;
  std::vector<ComPtr<IMoniker>> monikers_;  // of the last enumeration, in the enumerator's order
  std::string lastError_;
};

}  // namespace torvane::platform::windows
