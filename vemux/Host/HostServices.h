// Services the emulator core asks of the program that hosts it. Inside this library the bridge
// provides them itself, since its own host only sees the C interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ProgressCallback;
struct WindowInfo;

namespace Host {

using FileSelectorCallback = std::function<void(const std::string& path)>;
using FileSelectorFilters = std::vector<std::string>;

// Writes the translation of `message` (without a NUL) into `buffer` and returns its length, or
// -1, writing nothing, when it is longer than `room`. The library does not translate.
int CopyTranslation(std::string_view context, std::string_view message, char* buffer, uint32_t room);
// The message with every "%n" replaced by the count in decimal.
std::string FormatPluralText(std::string_view context, std::string_view message, std::string_view disambiguation,
                             int count);
// Key names and host key codes, both ways. The library has no keyboard of its own: neither
// direction knows a key unless a host program with one has installed its names.
std::optional<uint32_t> KeyNameToCode(std::string_view name);
std::optional<std::string> KeyCodeToName(uint32_t code);
struct KeyNames
{
  std::optional<uint32_t> (*name_to_code)(std::string_view name) = nullptr;
  std::optional<std::string> (*code_to_name)(uint32_t code) = nullptr;
};
// Installs the host's key names (empty functions know no key). Before the interface starts: the
// UI layer builds its key map from them.
void SetKeyNames(const KeyNames& names);
// Hands the GS dump player's position to the GS thread, which names dump screenshots after it.
// Does not wait.
void PumpMessagesOnCPUThread();

// Reports for the user; they end in the log. Nothing is logged for an empty message. Any thread.
void ReportInfoAsync(std::string_view title, std::string_view message);
void ReportErrorAsync(std::string_view title, std::string_view message);
// Not supported in the library: reports a failed assertion and drops the work unrun.
void RunOnCPUThread(std::function<void()> function, bool block = false);
void RequestVMStop();
std::unique_ptr<ProgressCallback> MakeNullProgress();
std::string ReadClipboardText();
// The host program's own window; the library knows none.
WindowInfo DescribeHostWindow();
// The window the GS device presents into: the registered direct-presentation surface, else a
// record without a window. Always has a value.
std::optional<WindowInfo> ProvideRenderWindow();
// There is no file dialog: the callback runs once, at once, with an empty path.
void OpenFileSelectorStub(std::string_view title, bool select_folder, FileSelectorCallback callback,
                          FileSelectorFilters filters);
// Called at the start of every presented frame.
void BeforePresentFrame();
void TallyPerformanceMetrics();

} // namespace Host
