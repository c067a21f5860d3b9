// The scripted dialog of the tests: records how each dialog is set up and answers with the next
// scripted choice of the player.

#include "platform/filepicker/DialogState.h"
#include "platform/filepicker/FilePickerTest.h"

#include <deque>
#include <mutex>

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;

namespace {

// The dialog's own options before the caller adds any.
constexpr FILEOPENDIALOGOPTIONS kDefaultOptions = FOS_NOCHANGEDIR;

std::mutex mutex;
bool installed = false;
std::deque<filepicker_test::Answer> answers;
std::vector<filepicker_test::Shown> shownDialogs;

class ScriptedDialog final : public filepicker_internal::DialogState {
public:
  ScriptedDialog() { setup_.options = kDefaultOptions; }

  HRESULT STDMETHODCALLTYPE Show(HWND owner) override
  {
    setup_.owner = owner;
    filepicker_test::Answer answer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      shownDialogs.push_back(setup_);
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
    }
    switch (answer.kind) {
    case filepicker_test::Answer::Choose: choose(answer.path); return S_OK;
    case filepicker_test::Answer::FailResult: return S_OK;
    case filepicker_test::Answer::FailShow: return E_FAIL;
    case filepicker_test::Answer::Cancel: break;
    }
    return HRESULT_FROM_WIN32(ERROR_CANCELLED);
  }
};

}  // namespace

namespace filepicker_internal {

ComPtr<IFileOpenDialog> makeScriptedDialog()
{
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!installed)
      return nullptr;
  }
  return Make<ScriptedDialog>();
}

}  // namespace filepicker_internal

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
