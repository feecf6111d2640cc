// The few COM helpers the Windows code needs: an owning interface pointer, and COM set up once per
// thread for as long as the thread lives.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace torvane::platform::windows {

// Owns one reference to a COM interface; releases it when reset or destroyed.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Takes over a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }

  void Reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  // For out-parameters: releases what is held and hands out the slot.
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // QueryInterface for `iid` into `out`; returns the call's result.
  template <typename U>
  HRESULT As(REFIID iid, ComPtr<U>& out) const {
    if (p_ == nullptr) return E_POINTER;
    return p_->QueryInterface(iid, out.OutVoid());
  }

 private:
  T* p_ = nullptr;
};

// Initialises COM for the calling thread (single-threaded apartment) the first time it is asked on
// that thread, and ends it when the thread ends. A thread already in the multithreaded apartment
// stays there.
void EnsureComOnThisThread();

}  // namespace torvane::platform::windows
