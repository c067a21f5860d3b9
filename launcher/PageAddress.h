#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The file addresses the launcher hands to the web view, and the test of whether an address the
// view reports names the launcher's page.
namespace launcher {

// "file://" and the absolute, normal form of the path, every byte but the unreserved ones
// (letters, digits, "-", ".", "_", "~") and the separators percent-encoded, so the engine loads
// exactly this file: a "#", "?" or "%" in a folder name stays part of the name.
std::wstring fileUrl(const std::filesystem::path& path);
// Whether the address names the same file as the page address (a fileUrl) once both are parsed
// and normalised the way the engine does: scheme and "localhost" in any case, escapes of
// unreserved bytes, "." and ".." segments and "\" separators all resolve to the same file. A
// fragment may follow; a query makes it another address.
bool isPageAddress(std::wstring_view address, std::wstring_view pageUrl);

}  // namespace launcher
