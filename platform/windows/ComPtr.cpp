#include "platform/windows/ComPtr.h"

#include <objbase.h>

namespace torvane::platform::windows {
namespace {

// COM on one thread: initialised on first use, uninitialised when the thread ends (after everything
// the thread's objects own was released by their owners).
struct ThreadApartment {
  bool initialised = false;
  ~ThreadApartment() {
    if (initialised) CoUninitialize();
  }
};

thread_local ThreadApartment apartment;

}  // namespace

void EnsureComOnThisThread() {
  if (apartment.initialised) return;
  // S_OK or S_FALSE both take a reference that CoUninitialize gives back; RPC_E_CHANGED_MODE (the
  // thread is in the multithreaded apartment already) takes none.
  const HRESULT hr = CoInitialize(nullptr);
  apartment.initialised = SUCCEEDED(hr);
}

}  // namespace torvane::platform::windows
