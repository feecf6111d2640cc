// torvane-simcam.dll: the simulated camera as an in-process COM server. Registered with regsvr32 it
// becomes one video input device per device of its configuration:
//
//   regsvr32 torvane-simcam.dll                      the configuration of TORVANE_SIMCAM_CONFIG, else one
//                                                     healthy camera
//   regsvr32 /i:"C:\bench\bench.cfg" torvane-simcam.dll   the configuration in that file
//   regsvr32 /u torvane-simcam.dll                   no simulated device any more
//
// Each device is a key under the video input category's instances (HKCR\CLSID\{860BB310-...}\Instance)
// with FriendlyName, DevicePath, the server's CLSID and the device's index in the configuration; the
// system device enumerator lists them, and binding one creates a filter that reads its device from that
// key (IPersistPropertyBag). A key the configuration says cannot be read (device.name_readable = no,
// device.path_readable = no, fault.unreadable_device_path = yes) is left out.
#include "simcam/windows/SimCamFilter.h"  // first: see there

#include <windows.h>
#include <olectl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows/WideText.h"
#include "simcam/windows/SimCamModel.h"

namespace {

using namespace torvane::simcam;
using namespace torvane::simcam::windows;

HMODULE gModule = nullptr;

constexpr const wchar_t* kVideoInputInstances = L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance";
constexpr const wchar_t* kInstancePrefix = L"TorvaneSimulatedCamera";

std::wstring ClassKey() { return std::wstring(L"CLSID\\") + kClassIdText; }

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

// Creates (or opens) HKCR\`path` and sets its values through `fill`.
template <typename Fill>
bool WriteKey(const std::wstring& path, Fill fill) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool ok = fill(key);
  RegCloseKey(key);
  return ok;
}

// Removes every video input device this server registered, whatever configuration it came from.
void RemoveDevices() {
  HKEY instances = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kVideoInputInstances, 0, KEY_READ | KEY_WRITE, &instances) != ERROR_SUCCESS) {
    return;
  }
  std::vector<std::wstring> ours;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(std::size(name));
    if (RegEnumKeyExW(instances, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    wchar_t clsid[64] = {};
    DWORD size = sizeof clsid;
    if (RegGetValueW(instances, name, L"CLSID", RRF_RT_REG_SZ, nullptr, clsid, &size) == ERROR_SUCCESS &&
        _wcsicmp(clsid, kClassIdText) == 0) {
      ours.emplace_back(name);
    }
  }
  for (const std::wstring& key : ours) RegDeleteTreeW(instances, key.c_str());
  RegCloseKey(instances);
}

void RemoveServer() {
  RemoveDevices();
  RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(gModule, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Registers the class and one device per device of the configuration at `configPath` (empty: the
// default one camera).
HRESULT RegisterServer(const std::wstring& configPath) {
  RemoveServer();
  const ConfigParseResult read = ReadConfiguration(configPath);
  if (!read.config) {
    OutputDebugStringA(("torvane-simcam: " + read.error + "\n").c_str());
    return SELFREG_E_CLASS;
  }
  const std::wstring module = ModulePath();
  bool ok = WriteKey(ClassKey(), [](HKEY key) { return SetString(key, nullptr, L"Torvane simulated camera"); });
  ok = ok && WriteKey(ClassKey() + L"\\InprocServer32", [&](HKEY key) {
         // "Both": the tool binds a filter on one thread and uses it from another.
         return SetString(key, nullptr, module) && SetString(key, L"ThreadingModel", L"Both");
       });
  if (ok && !configPath.empty()) {
    ok = WriteKey(ClassKey() + L"\\Configuration", [&](HKEY key) { return SetString(key, nullptr, configPath); });
  }
  const SimConfig& config = *read.config;
  for (std::size_t i = 0; ok && i < config.devices.size(); ++i) {
    const DeviceConfig& device = config.devices[i];
    const std::wstring name = kInstancePrefix + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i);
    const bool camera = device.kind == DeviceConfig::Kind::Camera;
    const bool pathReadable = device.devicePathReadable && !(camera && config.faults.unreadableDevicePath);
    ok = WriteKey(std::wstring(kVideoInputInstances) + L"\\" + name, [&](HKEY key) {
      bool written = SetString(key, L"CLSID", kClassIdText) && SetNumber(key, L"SimulatedDevice", static_cast<DWORD>(i));
      if (device.friendlyNameReadable) {
        written = written && SetString(key, L"FriendlyName", torvane::platform::windows::Utf8ToUtf16(device.friendlyName));
      }
      if (pathReadable) {
        written = written && SetString(key, L"DevicePath", torvane::platform::windows::Utf8ToUtf16(device.devicePath));
      }
      return written;
    });
  }
  if (!ok) {
    RemoveServer();
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

std::wstring AbsolutePath(const wchar_t* path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? std::wstring(path) : absolute.wstring();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // a COM object: never deleted through its interface
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One static factory: its references do not keep anything alive.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return CreateSimulatedCameraFilter(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++gServerReferences;
    } else {
      --gServerReferences;
    }
    return S_OK;
  }
};

#pragma GCC diagnostic pop

ClassFactory gFactory;

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, kCLSID_TorvaneSimulatedCamera)) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(iid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() { return gServerReferences.load() == 0 ? S_OK : S_FALSE; }

HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[4096];
  const DWORD length = GetEnvironmentVariableW(kConfigVariable, path, static_cast<DWORD>(std::size(path)));
  return RegisterServer(length > 0 && length < std::size(path) ? AbsolutePath(path) : std::wstring());
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  RemoveServer();
  return S_OK;
}

// regsvr32 /i:CONFIG registers the devices of that configuration file; /u removes them.
HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
  if (!install) return DllUnregisterServer();
  if (commandLine == nullptr || *commandLine == L'\0') return DllRegisterServer();
  return RegisterServer(AbsolutePath(commandLine));
}

}  // extern "C"
