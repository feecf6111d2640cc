// IKsTopologyInfo, the kernel-streaming topology interface of a capture filter, which mingw-w64's
// headers do not declare. Declared here from the platform's documentation of the interface
// (header vidcap.h): an IUnknown whose eight methods come in this order, with this IID (the same
// value as the topology property set, KSPROPSETID_Topology).
//
// The tool (platform/windows/) calls it and the simulated camera's COM server (simcam/windows/)
// implements it; both use this one declaration, so a wrong method order would not show under Wine
// against our own server. Keep it as documented.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <ks.h>

namespace torvane::platform::windows {

// {720D4AC0-7533-11D0-A5D6-28DB04C10000}
inline constexpr IID kIID_IKsTopologyInfo = {0x720D4AC0, 0x7533, 0x11D0, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

// COM interfaces have no virtual destructor: an object is destroyed by its own Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IKsTopologyInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_NumCategories(DWORD* pdwNumCategories) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Category(DWORD dwIndex, GUID* pCategory) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumConnections(DWORD* pdwNumConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionInfo(DWORD dwIndex, KSTOPOLOGY_CONNECTION* pConnectionInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeName(DWORD dwNodeId, WCHAR* pwchNodeName, DWORD dwBufSize,
                                                 DWORD* pdwNameLen) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumNodes(DWORD* pdwNumNodes) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeType(DWORD dwNodeId, GUID* pNodeType) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateNodeInstance(DWORD dwNodeId, REFIID iid, void** ppvObject) = 0;

 protected:
  ~IKsTopologyInfo() = default;
};
#pragma GCC diagnostic pop

}  // namespace torvane::platform::windows
