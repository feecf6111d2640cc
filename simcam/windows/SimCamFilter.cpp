/*
 * Implements the COM objects of one simulated device: a filter with no pins, an enumerator that is
 * always empty, and an IKsControl object for each node instance. CreateSimulatedCameraFilter makes
 * an unbound Filter. Load then reads the device index and path from the moniker's property bag and
 * binds that device through the shared SimCamModel. Topology, KsProperty and IKsPropertySet calls
 * are then passed to that model. A node instance holds a reference on its filter and sends its
 * KsProperty through the filter's Request, tagged with its node number. Each object raises
 * gServerReferences in its constructor and lowers it in its destructor.
 */
#include "simcam/windows/SimCamFilter.h"

#include <cstring>
#include <vector>

#include "platform/windows/WideText.h"

namespace torvane::simcam::windows {

// Raised by each object's constructor in this file and lowered by its destructor, so it counts the
// objects alive here plus any server locks taken elsewhere.
std::atomic<long> gServerReferences{0};

namespace {

using platform::windows::IKsTopologyInfo;
using platform::windows::kIID_IKsTopologyInfo;

// COM interfaces have no virtual destructor; these objects are destroyed by their own Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Reads a property of the moniker's bag: an integer or a string.
bool ReadBagValue(IPropertyBag* bag, const wchar_t* name, VARIANT& value) {
  // Set to VT_EMPTY before the read, so the value is in a defined state even when Read fails.
  VariantInit(&value);
  // Only S_OK counts as found; any other result, including other success codes, is treated as
  // absent.
  return bag->Read(name, &value, nullptr) == S_OK;
}

// Backs EnumPins for a filter without pins; each EnumPins and Clone call hands out a fresh
// instance holding one reference.
class EmptyPinEnumerator final : public IEnumPins {
 public:
  EmptyPinEnumerator() { ++gServerReferences; }
  virtual ~EmptyPinEnumerator() { --gServerReferences; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumPins)) {
      *object = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Reports zero pins fetched and S_FALSE, the end-of-sequence result, whatever count was asked
  // for.
  HRESULT STDMETHODCALLTYPE Next(ULONG, IPin**, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
  // The new enumerator's initial reference of 1 passes straight to the caller, so no AddRef is
  // needed.
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override {
    if (clone == nullptr) return E_POINTER;
    *clone = new EmptyPinEnumerator();
    return S_OK;
  }

 private:
  // Starts at 1 because the creator owns the first reference.
  std::atomic<ULONG> references_{1};
};

class Filter;

// A node instance: requests through it reach the same device, logged as coming through the node.
class NodeControl final : public IKsControl {
 public:
  NodeControl(Filter& filter, DWORD node);
  virtual ~NodeControl();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  NTSTATUS STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength,
                                        ULONG* returned) override;
  NTSTATUS STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
  NTSTATUS STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> references_{1};
  // Kept alive by the AddRef in the constructor and released in the destructor, so the filter
  // outlives every node instance made from it.
  Filter& filter_;
  // Checked against NodeCount when the instance is created; it is used only to tag log lines.
  DWORD node_;
};

// One object implements all five interfaces, and QueryInterface casts to each base. device_ stays
// null until Load succeeds, and until then the KS calls return E_UNEXPECTED or E_FAIL.
class Filter final : public IBaseFilter,
                     public IPersistPropertyBag,
                     public IKsTopologyInfo,
                     public IKsControl,
                     public IKsPropertySet {
 public:
  Filter() { ++gServerReferences; }
  // Only a bound filter was counted by BindDevice, so only a bound filter calls ReleaseFilter. The
  // device is destroyed first, then ReleaseFilter may save the flash if this was the last live
  // filter.
  virtual ~Filter() {
    if (device_) {
      device_.reset();
      model_->ReleaseFilter();
    }
    --gServerReferences;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IMediaFilter and IPersist are bases of IBaseFilter, so both are answered through it.
    // IPersist is reached through IBaseFilter because IPersistPropertyBag also derives from
    // IPersist, which would make a direct cast ambiguous.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter)) {
      *object = static_cast<IBaseFilter*>(this);
    } else if (IsEqualIID(iid, IID_IPersist)) {
      *object = static_cast<IPersist*>(static_cast<IBaseFilter*>(this));
    } else if (IsEqualIID(iid, IID_IPersistPropertyBag)) {
      *object = static_cast<IPersistPropertyBag*>(this);
    } else if (IsEqualIID(iid, kIID_IKsTopologyInfo)) {
      *object = static_cast<IKsTopologyInfo*>(this);
    } else if (IsEqualIID(iid, IID_IKsControl)) {
      *object = static_cast<IKsControl*>(this);
    } else if (IsEqualIID(iid, IID_IKsPropertySet) && device_ && device_->QueryPropertySet() != nullptr) {
      // Offered only where the configuration gives the device the chip-id fallback's interface.
      *object = static_cast<IKsPropertySet*>(this);
    } else {
      // *object was already nulled above, so a refused query leaves it null.
      return E_NOINTERFACE;
    }
    // Whichever interface matched, all of them share the one reference count.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IPersist, IPersistPropertyBag
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    if (id == nullptr) return E_POINTER;
    *id = kCLSID_TorvaneSimulatedCamera;
    return S_OK;
  }
  // Nothing to set up here; the device comes only from Load.
  HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }
  // The device is named by the registration: its index in the configuration, and its device path,
  // which must still be the configuration's.
  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog*) override {
    if (bag == nullptr) return E_POINTER;
    // A filter binds only once; a second Load is refused instead of rebinding.
    if (device_) return E_UNEXPECTED;
    std::string error;
    // The model is shared with every other filter loaded under the same configuration path.
    SimCamModel* model = SimCamModel::Get(error);
    if (model == nullptr) {
      OutputDebugStringA(("torvane-simcam: " + error + "\n").c_str());
      return E_FAIL;
    }
    VARIANT value;
    // SimulatedDevice is required; without it, Load fails.
    if (!ReadBagValue(bag, L"SimulatedDevice", value)) return E_FAIL;
    // Converts in place to a 32-bit unsigned value, so any stored type that VariantChangeType can
    // convert is accepted.
    HRESULT converted = VariantChangeType(&value, &value, 0, VT_UI4);
    const std::size_t index = SUCCEEDED(converted) ? value.ulVal : 0;
    VariantClear(&value);
    // The index must fall inside the configuration; for example, with 2 devices, index 2 is
    // refused.
    if (FAILED(converted) || index >= model->Config().devices.size()) return E_FAIL;
    // DevicePath is optional. When it is absent, the index alone decides. When it is present, it
    // must be a BSTR whose UTF-8 form equals the configured path.
    if (ReadBagValue(bag, L"DevicePath", value)) {
      const bool matches = value.vt == VT_BSTR && value.bstrVal != nullptr &&
                           platform::windows::Utf16ToUtf8(value.bstrVal) == model->Config().devices[index].devicePath;
      VariantClear(&value);
      if (!matches) return E_FAIL;  // registered from another configuration: register again
    }
    // model_ and index_ are set only after a successful bind, and the request paths check device_
    // before using them.
    const platform::HResult bound = model->BindDevice(index, device_);
    if (bound != platform::kS_OK) return bound;
    model_ = model;
    index_ = index;
    // Stored for QueryFilterInfo.
    const std::wstring name = platform::windows::Utf8ToUtf16(model->Config().devices[index].friendlyName);
    name_ = name;
    return S_OK;
  }
  // Reports success but writes nothing; the device identity lives in the registration.
  HRESULT STDMETHODCALLTYPE Save(IPropertyBag*, BOOL, BOOL) override { return S_OK; }

  // IMediaFilter: no streaming, only the state.
  HRESULT STDMETHODCALLTYPE Stop() override {
    // Only the state is recorded; nothing streams in any state.
    state_ = State_Stopped;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    state_ = State_Paused;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override {
    state_ = State_Running;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    return S_OK;
  }
  // Stored without AddRef; GetSyncSource adds a reference to each copy it hands out.
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override {
    clock_ = clock;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
    if (clock == nullptr) return E_POINTER;
    *clock = clock_;
    if (clock_ != nullptr) clock_->AddRef();
    return S_OK;
  }

  // IBaseFilter: a filter without pins.
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
    // The enumerator's initial reference goes to the caller.
    if (pins == nullptr) return E_POINTER;
    *pins = new EmptyPinEnumerator();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin** pin) override {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    // With no pins, every name lookup fails.
    return VFW_E_NOT_FOUND;
  }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
    if (info == nullptr) return E_POINTER;
    // Truncates to the array's capacity minus the terminator; for example, with 128 characters of
    // room, a 200-character name is copied as 127 characters plus a null. Before Load, the name is
    // empty.
    const std::size_t n = std::min<std::size_t>(name_.size(), std::size(info->achName) - 1);
    std::memcpy(info->achName, name_.data(), n * sizeof(wchar_t));
    info->achName[n] = L'\0';
    // The graph pointer is handed out with its own reference, which the caller releases.
    info->pGraph = graph_;
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
    graph_ = graph;  // not held: the graph holds its filters
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    return E_NOTIMPL;
  }

  // IKsTopologyInfo
  HRESULT STDMETHODCALLTYPE get_NumCategories(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Category(DWORD, GUID*) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_NumConnections(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ConnectionInfo(DWORD, KSTOPOLOGY_CONNECTION*) override { return E_INVALIDARG; }
  // Node names are made up from the index. For example, node 3 gives "Node 3", which needs (6+1)*2
  // = 14 bytes. `length` gets the needed byte count even when `size` is too small, and that case
  // returns E_OUTOFMEMORY.
  HRESULT STDMETHODCALLTYPE get_NodeName(DWORD node, WCHAR* name, DWORD size, DWORD* length) override {
    std::uint32_t count = 0;
    // An unbound filter gives E_FAIL here, whereas get_NumNodes gives E_UNEXPECTED.
    if (!device_ || model_->NodeCount(*device_, count) != platform::kS_OK) return E_FAIL;
    if (node >= count) return E_INVALIDARG;
    const std::wstring text = L"Node " + std::to_wstring(node);
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    if (length != nullptr) *length = needed;
    if (name == nullptr || size < needed) return E_OUTOFMEMORY;
    std::memcpy(name, text.c_str(), needed);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NumNodes(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    if (!device_) return E_UNEXPECTED;
    std::uint32_t nodes = 0;
    const platform::HResult r = model_->NodeCount(*device_, nodes);
    // *count is written only on S_OK; any other result is passed back as it is.
    if (r == platform::kS_OK) *count = nodes;
    return r;
  }
  HRESULT STDMETHODCALLTYPE get_NodeType(DWORD node, GUID* type) override {
    if (type == nullptr) return E_POINTER;
    if (!device_) return E_UNEXPECTED;
    platform::Guid g;
    // The range check on `node` is left to the device; *type is written only on success.
    const platform::HResult r = model_->NodeType(*device_, node, g);
    if (SUCCEEDED(r)) {
      type->Data1 = g.data1;
      type->Data2 = g.data2;
      type->Data3 = g.data3;
      std::copy(g.data4.begin(), g.data4.end(), type->Data4);
    }
    return r;
  }
  // The new instance starts with one reference. QueryInterface adds the caller's reference and
  // Release drops the creator's, so on success the caller holds the only reference. On
  // E_NOINTERFACE the instance is destroyed at once.
  HRESULT STDMETHODCALLTYPE CreateNodeInstance(DWORD node, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    std::uint32_t count = 0;
    if (!device_ || model_->NodeCount(*device_, count) != platform::kS_OK) return E_FAIL;
    if (node >= count) return E_INVALIDARG;
    auto* instance = new NodeControl(*this, node);
    const HRESULT r = instance->QueryInterface(iid, object);
    instance->Release();
    return r;
  }

  // IKsControl
  NTSTATUS STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength,
                                        ULONG* returned) override {
    // The "filter" tag appears as via= in the model's log line.
    return Request(property, length, data, dataLength, returned, "filter");
  }
  NTSTATUS STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
  NTSTATUS STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }

  // IKsPropertySet
  HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength) override {
    // The caller's input is copied into a local block, so the writable span the model receives
    // never points into the caller's buffer. Null data gives an empty block.
    if (!device_) return E_UNEXPECTED;
    std::vector<std::uint8_t> block(Bytes(data), Bytes(data) + (data == nullptr ? 0 : dataLength));
    return model_->PropertySet(index_, *device_, true, set, id, Span(instance, instanceLength), block);
  }
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength, DWORD* returned) override {
    if (!device_) return E_UNEXPECTED;
    // A Get writes its answer directly into the caller's buffer; null data gives an empty span.
    const std::span<std::uint8_t> answer(Bytes(data), data == nullptr ? 0 : dataLength);
    const HRESULT r = model_->PropertySet(index_, *device_, false, set, id, Span(instance, instanceLength), answer);
    // On S_OK this reports the whole dataLength rather than a size from the model; otherwise it
    // reports 0.
    if (returned != nullptr) *returned = r == S_OK ? dataLength : 0;
    return r;
  }
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID, DWORD, DWORD* support) override {
    // Claims get and set support for every set and id. Whether a request really works is decided
    // in the model, which answers E_NOINTERFACE when the device has no property set.
    if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return S_OK;
  }

  // Shared by the filter's own KsProperty and by every node instance; `through` names the path for
  // the log.
  NTSTATUS Request(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG* returned,
                   const std::string& through) {
    // Zeroed first so it is defined on every early return.
    if (returned != nullptr) *returned = 0;
    if (!device_) return E_UNEXPECTED;
    const std::span<std::uint8_t> payload(Bytes(data), data == nullptr ? 0 : dataLength);
    // The property is passed as raw bytes with its length; the model decodes the buffer and checks
    // its size itself.
    const platform::HResult r = model_->KsProperty(index_, *device_, reinterpret_cast<const std::uint8_t*>(property),
                                                   length, payload, through);
    // Only GET requests report bytes, and then the full dataLength; SET requests and failures
    // leave 0.
    if (r == S_OK && returned != nullptr && property != nullptr && (property->Flags & KSPROPERTY_TYPE_GET) != 0) {
      *returned = dataLength;
    }
    return r;
  }

 private:
  static std::uint8_t* Bytes(LPVOID p) { return static_cast<std::uint8_t*>(p); }
  static std::span<const std::uint8_t> Span(LPVOID p, DWORD length) {
    // A null pointer gives an empty span whatever the length.
    return p == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(Bytes(p), length);
  }

  std::atomic<ULONG> references_{1};
  // Not owned: SimCamModel::Get keeps each model in a static map.
  SimCamModel* model_ = nullptr;
  // Null until Load succeeds; every request path treats a null device_ as an unbound filter.
  std::unique_ptr<platform::BoundDevice> device_;
  // Used only to name the device in the model's log lines.
  std::size_t index_ = 0;
  std::wstring name_;
  FILTER_STATE state_ = State_Stopped;
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;
};

// The AddRef keeps the filter alive while this instance exists, since filter_ is a plain
// reference.
NodeControl::NodeControl(Filter& filter, DWORD node) : filter_(filter), node_(node) {
  filter_.AddRef();
  ++gServerReferences;
}

NodeControl::~NodeControl() {
  filter_.Release();
  --gServerReferences;
}

HRESULT NodeControl::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IKsControl)) {
    *object = static_cast<IKsControl*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

NTSTATUS NodeControl::KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG* returned) {
  // The log tag carries the node number, for example "node2".
  return filter_.Request(property, length, data, dataLength, returned, "node" + std::to_string(node_));
}

#pragma GCC diagnostic pop

}  // namespace

// Uses the same create, query, release pattern as CreateNodeInstance: on a failed query the new
// filter is destroyed at once and *object stays null.
HRESULT CreateSimulatedCameraFilter(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  auto* filter = new Filter();
  const HRESULT r = filter->QueryInterface(iid, object);
  filter->Release();
  return r;
}

}  // namespace torvane::simcam::windows
