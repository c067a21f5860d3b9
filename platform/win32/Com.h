#pragma once

// The COM ground the launcher's interfaces stand on: result codes, interface identities,
// IUnknown, the apartment calls, task memory, and a byte stream over a file.

#include "platform/win32/Win32.h"

#include <cstring>
#include <type_traits>

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b)
{
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Every interface names its identity with a static iid(); IID_PPV_ARGS reads it from the pointer.
template <class T>
const IID& iidOfPointer(T**)
{
  return T::iid();
}
template <class T>
void** ppvOfPointer(T** pp)
{
  return reinterpret_cast<void**>(pp);
}
#define IID_PPV_ARGS(pp) iidOfPointer(pp), ppvOfPointer(pp)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
  return error == 0 ? S_OK : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

struct IUnknown {
  static const IID& iid();
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
  virtual ~IUnknown() = default;
};

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// S_OK for the first initialisation of a thread, S_FALSE for each further one.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* memory);
// A task-memory copy of the text, as interfaces hand out strings.
LPWSTR CoTaskMemStrDup(LPCWSTR text);

// A byte stream; only writing and committing are offered.
struct IStream : IUnknown {
  static const IID& iid();
  virtual HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG bytes, ULONG* written) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD flags) = 0;
};

constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGC_DEFAULT = 0;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

// A stream on a file: with STGM_CREATE | STGM_WRITE the file is created or truncated.
HRESULT SHCreateStreamOnFileEx(LPCWSTR file, DWORD mode, DWORD attributes, BOOL create, IStream* templateStream,
                               IStream** stream);
