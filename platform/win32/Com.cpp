// The apartment calls, task memory and a stream over a file. The apartment is only counted: the
// launcher's window thread initialises it as a single-threaded apartment and nothing here needs
// more than that.

#include "platform/win32/Com.h"
#include "platform/win32/Utf8Text.h"
#include "platform/win32/Win32Test.h"
#include "platform/win32/Wrl.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

thread_local int apartment = 0;

class FileStream final : public Microsoft::WRL::Details::RefCounted<IStream> {
public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override { ::close(fd_); }

  HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG bytes, ULONG* written) override
  {
    const auto* in = static_cast<const char*>(data);
    ULONG done = 0;
    while (done < bytes) {
      const ssize_t put = ::write(fd_, in + done, bytes - done);
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        break;
      done += static_cast<ULONG>(put);
    }
    if (written)
      *written = done;
    return done == bytes ? S_OK : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD /*flags*/) override
  {
    return ::fsync(fd_) == 0 ? S_OK : E_FAIL;
  }

private:
  int fd_;
};

constexpr IID kUnknown{0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kStream{0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace

const IID& IUnknown::iid()
{
  return kUnknown;
}

const IID& IStream::iid()
{
  return kStream;
}

HRESULT CoInitializeEx(void* /*reserved*/, DWORD /*coInit*/)
{
  return apartment++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
  if (apartment > 0)
    --apartment;
}

void* CoTaskMemAlloc(std::size_t bytes)
{
  return std::malloc(bytes);
}

void CoTaskMemFree(void* memory)
{
  std::free(memory);
}

LPWSTR CoTaskMemStrDup(LPCWSTR text)
{
  const std::size_t length = std::wcslen(text) + 1;
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(length * sizeof(wchar_t)));
  if (copy)
    std::wmemcpy(copy, text, length);
  return copy;
}

HRESULT SHCreateStreamOnFileEx(LPCWSTR file, DWORD mode, DWORD /*attributes*/, BOOL create, IStream* /*templateStream*/,
                               IStream** stream)
{
  if (!file || !stream)
    return E_INVALIDARG;
  *stream = nullptr;
  if (!(mode & STGM_WRITE))
    return E_NOTIMPL;
  int flags = O_WRONLY | O_CLOEXEC;
  if (mode & STGM_CREATE)
    flags |= O_CREAT | O_TRUNC;
  else if (create)
    flags |= O_CREAT;
  const int fd = ::open(win32_internal::narrow(file ? file : L"").c_str(), flags, 0666);
  if (fd < 0)
    return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  *stream = new FileStream(fd);
  return S_OK;
}

namespace win32_test {

int apartmentDepth()
{
  return apartment;
}

}  // namespace win32_test
