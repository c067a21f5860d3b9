// The file dialog stand-in: records how each dialog is set up and answers with the next scripted
// choice of the player.

#include "platform/filepicker/FilePickerTest.h"
#include "platform/win32/Wrl.h"

#include <deque>
#include <mutex>
#include <sys/stat.h>

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using Microsoft::WRL::Details::RefCounted;

const CLSID CLSID_FileOpenDialog{0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};

const IID& IShellItem::iid()
{
  static constexpr IID id{0x7E510001u, 0, 0, {}};
  return id;
}

const IID& IFileOpenDialog::iid()
{
  static constexpr IID id{0x7E510002u, 0, 0, {}};
  return id;
}

namespace {

// The dialog's own options before the caller adds any.
constexpr FILEOPENDIALOGOPTIONS kDefaultOptions = FOS_NOCHANGEDIR;

std::mutex mutex;
bool installed = false;
std::deque<filepicker_test::Answer> answers;
std::vector<filepicker_test::Shown> shownDialogs;

std::string narrow(const std::wstring& text)
{
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

class ShellItem final : public RefCounted<IShellItem> {
public:
  explicit ShellItem(std::wstring path) : path_(std::move(path)) {}
  const std::wstring& path() const { return path_; }
  HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN kind, LPWSTR* name) override
  {
    if (!name)
      return E_POINTER;
    if (kind != SIGDN_FILESYSPATH)
      return E_INVALIDARG;
    *name = CoTaskMemStrDup(path_.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }

private:
  std::wstring path_;
};

class Dialog final : public RefCounted<IFileOpenDialog> {
public:
  HRESULT STDMETHODCALLTYPE SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override
  {
    for (UINT i = 0; i < count; ++i)
      shown_.types.emplace_back(types[i].pszName, types[i].pszSpec);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR title) override
  {
    shown_.title = title ? title : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* options) override
  {
    *options = shown_.options;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS options) override
  {
    shown_.options = options;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* folder) override
  {
    if (!folder)
      return E_INVALIDARG;
    shown_.folder = static_cast<ShellItem*>(folder)->path();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Show(HWND owner) override
  {
    shown_.owner = owner;
    filepicker_test::Answer answer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      shownDialogs.push_back(shown_);
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
    }
    switch (answer.kind) {
    case filepicker_test::Answer::Choose:
      result_ = Make<ShellItem>(answer.path);
      return S_OK;
    case filepicker_test::Answer::FailResult:
      return S_OK;
    case filepicker_test::Answer::FailShow:
      return E_FAIL;
    case filepicker_test::Answer::Cancel:
      break;
    }
    return HRESULT_FROM_WIN32(ERROR_CANCELLED);
  }
  HRESULT STDMETHODCALLTYPE GetResult(IShellItem** item) override
  {
    if (!item)
      return E_POINTER;
    *item = nullptr;
    if (!result_)
      return E_UNEXPECTED;
    *item = ComPtr<ShellItem>(result_).Detach();
    return S_OK;
  }

private:
  filepicker_test::Shown shown_{nullptr, {}, {}, kDefaultOptions, {}};
  ComPtr<ShellItem> result_;
};

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
  if (!object)
    return E_POINTER;
  *object = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!installed || !(clsid == CLSID_FileOpenDialog) || outer || !(context & CLSCTX_INPROC_SERVER))
      return REGDB_E_CLASSNOTREG;
  }
  return Make<Dialog>()->QueryInterface(riid, object);
}

HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* /*bindContext*/, REFIID riid, void** object)
{
  if (!path || !object)
    return E_INVALIDARG;
  *object = nullptr;
  struct stat st {};
  if (::stat(narrow(path).c_str(), &st) != 0)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return Make<ShellItem>(path)->QueryInterface(riid, object);
}

namespace filepicker_test {

void install(std::vector<Answer> list)
{
  std::lock_guard<std::mutex> lock(mutex);
  installed = true;
  answers.assign(list.begin(), list.end());
  shownDialogs.clear();
}

void uninstall()
{
  std::lock_guard<std::mutex> lock(mutex);
  installed = false;
  answers.clear();
  shownDialogs.clear();
}

std::vector<Shown> shown()
{
  std::lock_guard<std::mutex> lock(mutex);
  return shownDialogs;
}

}  // namespace filepicker_test
