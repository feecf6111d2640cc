/*
 * Implements the Windows camera layer. EnumerateDevices collects the video input monikers of the
 * system device enumerator under the mutex, and the index-based calls that follow look up monikers
 * from that last enumeration, so EnumerateDevices must run first. Names and paths come from each
 * moniker's property bag. Binding a moniker yields a DirectShowDevice that owns its capture filter
 * and serves topology and node requests through IKsTopologyInfo and IKsControl, plus an optional
 * IKsPropertySet wrapper. Every HRESULT is passed up as it is.
 */
#include "platform/windows/DirectShowCameras.h"

#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <ksproxy.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/windows/KsTopologyInfo.h"
#include "platform/windows/WideText.h"

namespace torvane::platform::windows {
namespace {

GUID ToGUID(const Guid& g) {
  GUID out;
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  std::copy(g.data4.begin(), g.data4.end(), out.Data4);
  return out;
}

Guid FromGUID(const GUID& g) {
  Guid out;
  out.data1 = g.Data1;
  out.data2 = g.Data2;
  out.data3 = g.Data3;
  std::copy(std::begin(g.Data4), std::end(g.Data4), out.data4.begin());
  return out;
}

// Formats the code as eight upper-case hex digits, e.g. E_FAIL gives "0x80004005"; the 16-byte
// buffer holds those 10 characters and the terminator.
std::string HexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

ULONG Length(std::size_t size) { return static_cast<ULONG>(size); }

}  // namespace

// ---- the chip-id fallback's interface --------------------------------------------------------------

class DirectShowDevice::PropertySet final : public PropertySetInterface {
 public:
  explicit PropertySet(ComPtr<IKsPropertySet> set) : set_(std::move(set)) {}

  HResult Set(const Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<const std::uint8_t> data) override {
    // IKsPropertySet::Set takes non-const buffers, so the const spans are copied into vectors the
    // call may write to.
    std::vector<std::uint8_t> instanceCopy(instance.begin(), instance.end());
    std::vector<std::uint8_t> dataCopy(data.begin(), data.end());
    return set_->Set(ToGUID(set), id, instanceCopy.data(), Length(instanceCopy.size()), dataCopy.data(),
                     Length(dataCopy.size()));
  }

  HResult Get(const Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<std::uint8_t> data) override {
    std::vector<std::uint8_t> instanceCopy(instance.begin(), instance.end());
    // The byte count the driver reports is not passed on; callers only see the HRESULT.
    DWORD returned = 0;
    return set_->Get(ToGUID(set), id, instanceCopy.data(), Length(instanceCopy.size()), data.data(),
                     Length(data.size()), &returned);
  }

 private:
  ComPtr<IKsPropertySet> set_;
};

// ---- a bound capture filter -------------------------------------------------------------------------

DirectShowDevice::DirectShowDevice(ComPtr<IBaseFilter> filter) : filter_(std::move(filter)) {}

DirectShowDevice::~DirectShowDevice() = default;

HResult DirectShowDevice::NodeCount(std::uint32_t& count) {
  ComPtr<IKsTopologyInfo> topology;
  // The interface is queried afresh and released when this call returns, so the device holds
  // nothing but the filter between calls.
  const HRESULT queried = filter_.As(kIID_IKsTopologyInfo, topology);
  if (FAILED(queried)) return queried;
  DWORD nodes = 0;
  const HRESULT hr = topology->get_NumNodes(&nodes);
  // The count is written only on exactly S_OK, while NodeType below writes its result on any
  // success code.
  if (hr == S_OK) count = nodes;
  return hr;
}

HResult DirectShowDevice::NodeType(std::uint32_t node, Guid& type) {
  ComPtr<IKsTopologyInfo> topology;
  const HRESULT queried = filter_.As(kIID_IKsTopologyInfo, topology);
  if (FAILED(queried)) return queried;
  GUID nodeType{};
  const HRESULT hr = topology->get_NodeType(node, &nodeType);
  if (SUCCEEDED(hr)) type = FromGUID(nodeType);
  return hr;
}

HResult DirectShowDevice::KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) {
  // The request exactly as the wire form says: property set, id, flags, node id, reserved.
  static_assert(sizeof(KSP_NODE) == KsNodeProperty::kWireSize, "KSP_NODE is the 32-byte node request");
  // ToWire yields the 32-byte request, and the static_assert guarantees it fills KSP_NODE exactly.
  const auto wire = property.ToWire();
  KSP_NODE request;
  std::memcpy(&request, wire.data(), wire.size());

  ComPtr<IKsControl> control;
  if ((property.flags & KSPROPERTY_TYPE_SETSUPPORT) != 0) {
    ComPtr<IKsTopologyInfo> topology;
    const HRESULT queried = filter_.As(kIID_IKsTopologyInfo, topology);
    if (FAILED(queried)) return queried;
    const HRESULT created = topology->CreateNodeInstance(property.nodeId, IID_IKsControl, control.OutVoid());
    if (FAILED(created)) return created;
    // A creation that succeeds yet returns no object becomes E_POINTER, so control is never
    // dereferenced while null.
    if (!control) return E_POINTER;
  } else {
    const HRESULT queried = filter_.As(IID_IKsControl, control);
    if (FAILED(queried)) return queried;
  }
  ULONG returned = 0;
  // An empty span passes a null buffer of length 0, as a request that only asks for the needed
  // size does.
  return control->KsProperty(&request.Property, Length(sizeof request), data.empty() ? nullptr : data.data(),
                             Length(data.size()), &returned);
}

PropertySetInterface* DirectShowDevice::QueryPropertySet() {
  ComPtr<IKsPropertySet> set;
  // Any result other than S_OK counts as no property set. Each call replaces the wrapper, so a
  // pointer returned earlier stays valid only until the next call or the device's destruction.
  if (filter_.As(IID_IKsPropertySet, set) != S_OK || !set) {
    propertySet_.reset();
    return nullptr;
  }
  propertySet_ = std::make_unique<PropertySet>(std::move(set));
  return propertySet_.get();
}

// ---- the system device enumerator -------------------------------------------------------------------

DirectShowCameras::DirectShowCameras() = default;

DirectShowCameras::~DirectShowCameras() = default;

HResult DirectShowCameras::EnumerateDevices(std::size_t& count) {
  // COM is set up before the lock is taken, once per thread.
  EnsureComOnThisThread();
  const std::lock_guard<std::mutex> lock(mutex_);
  // State is cleared first, so a failed enumeration leaves no monikers, a count of 0, and earlier
  // indices out of range.
  monikers_.clear();
  lastError_.clear();
  count = 0;

  ComPtr<ICreateDevEnum> deviceEnumerator;
  const HRESULT created = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                          deviceEnumerator.OutVoid());
  if (created != S_OK || !deviceEnumerator) {
    lastError_ = "The system device enumerator cannot be created (" + HexCode(created) + ").";
    // A non-failure code without an enumerator (e.g. S_FALSE) is reported as E_FAIL.
    return FAILED(created) ? created : E_FAIL;
  }
  ComPtr<IEnumMoniker> classEnumerator;
  const HRESULT listed =
      deviceEnumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, classEnumerator.Out(), 0);
  deviceEnumerator.Reset();
  if (listed != S_OK || !classEnumerator) {
    // S_FALSE and no enumerator: the category is empty. A failure counts the same for discovery.
    if (FAILED(listed)) lastError_ = "The video input devices cannot be listed (" + HexCode(listed) + ").";
    return kS_FALSE;
  }
  classEnumerator->Reset();
  for (;;) {
    ComPtr<IMoniker> moniker;
    // Next returns S_FALSE at the end of the list; that, or any failure, stops the loop, and the
    // monikers gathered so far are kept.
    if (classEnumerator->Next(1, moniker.Out(), nullptr) != S_OK || !moniker) break;
    monikers_.push_back(std::move(moniker));
  }
  count = monikers_.size();
  // S_OK only when at least one device was found, e.g. 2 monikers give S_OK with count 2 and none
  // gives S_FALSE with count 0.
  return count > 0 ? kS_OK : kS_FALSE;
}

HResult DirectShowCameras::ReadProperty(std::size_t index, const wchar_t* name, std::wstring& value) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (index >= monikers_.size()) return E_INVALIDARG;
  ComPtr<IPropertyBag> bag;
  const HRESULT bound = monikers_[index]->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid());
  if (FAILED(bound)) return bound;
  if (!bag) return E_POINTER;
  VARIANT variant;
  VariantInit(&variant);
  // Setting vt to VT_BSTR asks the bag for the value as a string.
  variant.vt = VT_BSTR;
  const HRESULT read = bag->Read(name, &variant, nullptr);
  if (read == S_OK) {
    // A successful read of any other type yields an empty value.
    if (variant.vt == VT_BSTR && variant.bstrVal != nullptr) {
      value.assign(variant.bstrVal, SysStringLen(variant.bstrVal));
    } else {
      value.clear();
    }
  }
  // Frees the BSTR the bag allocated, whatever the read's result.
  VariantClear(&variant);
  return read;
}

HResult DirectShowCameras::ReadFriendlyName(std::size_t index, std::string& name) {
  std::wstring wide;
  const HResult read = ReadProperty(index, L"FriendlyName", wide);
  if (read == S_OK) name = Utf16ToUtf8(wide);
  return read;
}

HResult DirectShowCameras::ReadDevicePath(std::size_t index, std::string& path) {
  std::wstring wide;
  const HResult read = ReadProperty(index, L"DevicePath", wide);
  // Unlike the friendly name, the path is converted to the ANSI code page, not UTF-8.
  if (read == S_OK) path = Utf16ToAnsi(wide);
  return read;
}

HResult DirectShowCameras::BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) {
  device.reset();
  ComPtr<IMoniker> moniker;
  {
    // The moniker is copied (one more reference) under the lock, and the bind below runs outside
    // it. That way a slow bind does not block other calls, and a new enumeration cannot release
    // the moniker mid-bind.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (index >= monikers_.size()) return E_INVALIDARG;
    moniker = monikers_[index];
  }
  ComPtr<IBaseFilter> filter;
  const HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.OutVoid());
  // A bind that reports S_OK but gives no filter becomes E_POINTER; any other non-S_OK result,
  // S_FALSE included, is returned as is with no device.
  if (bound != S_OK || !filter) return bound == S_OK ? E_POINTER : bound;
  device = std::make_unique<DirectShowDevice>(std::move(filter));
  return kS_OK;
}

std::string DirectShowCameras::LastError() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

}  // namespace torvane::platform::windows

namespace torvane::platform {

// The machine's cameras on Windows.
std::unique_ptr<SystemCameras> MakeSystemCameras() { return std::make_unique<windows::DirectShowCameras>(); }

// No monitor exists on this platform: the reason goes to error and the clock is not used.
std::unique_ptr<DeviceMonitor> MakeSystemMonitor(Clock&, std::string& error) {
  error = "watching for cameras as they are plugged in is not available on Windows";
  return nullptr;
}

}  // namespace torvane::platform
