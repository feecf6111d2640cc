// A property bag as the system device enumerator hands one to a filter it binds: the values of the
// device's registry key.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <string>

namespace torvane::windows::test {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // a COM object on the stack: never deleted through it
class TestPropertyBag final : public IPropertyBag {
 public:
  ~TestPropertyBag() {
    for (auto& [name, value] : values_) VariantClear(&value);
  }
  void SetNumber(const std::wstring& name, DWORD number) {
    VARIANT& v = values_[name];
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(number);
  }
  void SetText(const std::wstring& name, const std::wstring& text) {
    VARIANT& v = values_[name];
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyBag)) {
      *object = static_cast<IPropertyBag*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    const auto found = values_.find(name);
    if (found == values_.end()) return E_INVALIDARG;
    return VariantCopy(value, &found->second);
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  std::map<std::wstring, VARIANT> values_;
};
#pragma GCC diagnostic pop

}  // namespace torvane::windows::test
