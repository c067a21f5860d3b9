#pragma once

// The template helpers COM code is written with: an owning interface pointer (ComPtr), handler
// objects made from lambdas (Callback) and reference-counted objects (Make).

#include "platform/win32/Com.h"

#include <atomic>
#include <utility>

namespace Microsoft::WRL {

template <class T>
class ComPtr;

// What &pointer gives: the address to fill in, the old object released first.
template <class T>
class ComPtrRef {
public:
  explicit ComPtrRef(ComPtr<T>* p) : p_(p) {}
  operator T**() const { return p_->ReleaseAndGetAddressOf(); }

private:
  ComPtr<T>* p_;
};

template <class T>
class ComPtr {
public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) { addRef(); }
  ComPtr(const ComPtr& other) : p_(other.p_) { addRef(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& other) : p_(other.Get())
  {
    addRef();
  }
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr other) noexcept
  {
    std::swap(p_, other.p_);
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** GetAddressOf() { return &p_; }
  ComPtrRef<T> operator&() { return ComPtrRef<T>(this); }
  T** ReleaseAndGetAddressOf()
  {
    Reset();
    return &p_;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Attach(T* p)
  {
    Reset();
    p_ = p;
  }
  void Reset()
  {
    if (T* p = std::exchange(p_, nullptr))
      p->Release();
  }
  template <class U>
  HRESULT As(ComPtrRef<U> other) const
  {
    if (!p_)
      return E_POINTER;
    return p_->QueryInterface(U::iid(), reinterpret_cast<void**>(static_cast<U**>(other)));
  }

private:
  void addRef()
  {
    if (p_)
      p_->AddRef();
  }
  T* p_ = nullptr;
};

namespace Details {

// Reference counting and QueryInterface for an object that implements one interface chain.
template <class Interface>
class RefCounted : public Interface {
public:
  virtual ~RefCounted() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override
  {
    const ULONG left = --refs_;
    if (left == 0)
      delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
  {
    if (!object)
      return E_POINTER;
    if (riid == Interface::iid() || riid == IUnknown::iid()) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

private:
  std::atomic<ULONG> refs_{1};
};

template <class Interface, class F, class Signature = typename Interface::InvokeSignature>
class CallbackObject;

template <class Interface, class F, class... Args>
class CallbackObject<Interface, F, HRESULT(Args...)> final : public RefCounted<Interface> {
public:
  explicit CallbackObject(F f) : f_(std::move(f)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

private:
  F f_;
};

}  // namespace Details

// A handler object whose Invoke calls the function.
template <class Interface, class F>
ComPtr<Interface> Callback(F f)
{
  ComPtr<Interface> handler;
  handler.Attach(new Details::CallbackObject<Interface, F>(std::move(f)));
  return handler;
}

// A new reference-counted object, held by the returned pointer.
template <class T, class... Args>
ComPtr<T> Make(Args&&... args)
{
  ComPtr<T> object;
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

}  // namespace Microsoft::WRL

template <class T>
const IID& iidOfPointer(Microsoft::WRL::ComPtrRef<T>)
{
  return T::iid();
}
template <class T>
void** ppvOfPointer(Microsoft::WRL::ComPtrRef<T> ref)
{
  return reinterpret_cast<void**>(static_cast<T**>(ref));
}
