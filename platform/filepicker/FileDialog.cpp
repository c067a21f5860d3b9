// The dialog's shared parts and its creation: the scripted dialog while a test has installed
// answers, otherwise GTK's file chooser.

#include "platform/filepicker/DialogState.h"
#include "platform/win32/Utf8Text.h"

#include <sys/stat.h>

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;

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

namespace filepicker_internal {

HRESULT STDMETHODCALLTYPE ShellItem::GetDisplayName(SIGDN kind, LPWSTR* name)
{
  if (!name)
    return E_POINTER;
  if (kind != SIGDN_FILESYSPATH)
    return E_INVALIDARG;
  *name = CoTaskMemStrDup(path_.c_str());
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE DialogState::SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types)
{
  for (UINT i = 0; i < count; ++i)
    setup_.types.emplace_back(types[i].pszName, types[i].pszSpec);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DialogState::SetTitle(LPCWSTR title)
{
  setup_.title = title ? title : L"";
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DialogState::GetOptions(FILEOPENDIALOGOPTIONS* options)
{
  *options = setup_.options;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DialogState::SetOptions(FILEOPENDIALOGOPTIONS options)
{
  setup_.options = options;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DialogState::SetFolder(IShellItem* folder)
{
  if (!folder)
    return E_INVALIDARG;
  setup_.folder = static_cast<ShellItem*>(folder)->path();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DialogState::GetResult(IShellItem** item)
{
  if (!item)
    return E_POINTER;
  *item = nullptr;
  if (!result_)
    return E_UNEXPECTED;
  *item = ComPtr<ShellItem>(result_).Detach();
  return S_OK;
}

void DialogState::choose(std::wstring path)
{
  result_ = Make<ShellItem>(std::move(path));
}

}  // namespace filepicker_internal

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_FileOpenDialog) || outer || !(context & CLSCTX_INPROC_SERVER))
    return REGDB_E_CLASSNOTREG;
  ComPtr<IFileOpenDialog> dialog = filepicker_internal::makeScriptedDialog();
  if (!dialog)
    dialog = filepicker_internal::makeGtkDialog();
  return dialog->QueryInterface(riid, object);
}

HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* /*bindContext*/, REFIID riid, void** object)
{
  if (!path || !object)
    return E_INVALIDARG;
  *object = nullptr;
  struct stat st {};
  if (::stat(win32_internal::narrow(path).c_str(), &st) != 0)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return Make<filepicker_internal::ShellItem>(path)->QueryInterface(riid, object);
}
