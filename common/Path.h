#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text operations on UTF-8 paths. The separator is '/', and a path is absolute when it starts
// with one. Only Path::ResolveFullPath looks at the disk.
namespace Path {

bool HasAbsoluteRoot(std::string_view path);
// Collapses every run of separators to one and drops trailing ones (a lone "/" stays).
std::string NormalizeSeparators(std::string_view path);
// Appends `path` with separator runs collapsed, also across the join with what `dest` ends with.
// Returns whether the last character written was a separator.
bool AppendNormalized(std::string& dest, std::string_view path);
std::string Join(std::string_view first, std::string_view second);
// The non-empty runs between separators; the views point into `path`.
std::vector<std::string_view> SplitIntoParts(std::string_view path);
std::string JoinParts(const std::vector<std::string_view>& parts);
// Drops "." and applies ".." to the component before it.
std::string ResolveDotSegments(std::string_view path);
// `path` relative to the directory `base` when both are absolute; otherwise `path` normalised.
std::string RelativeTo(std::string_view path, std::string_view base);

// These views point into the argument.
std::string_view ExtensionOf(std::string_view path);
std::string_view DirectoryPart(std::string_view path);
std::string_view FileNamePart(std::string_view path);
std::string_view StemPart(std::string_view path);
std::string SwapExtension(std::string_view path, std::string_view new_extension);
std::string WithFileName(std::string_view path, std::string_view new_name);
// Puts the directory `dir` between the path's directory part and its file name.
std::string InsertDirectoryBeforeName(std::string_view path, std::string_view dir);

// Replaces control characters and " * : < > ? | (and / \ when asked) with '_', invalid UTF-8
// with U+FFFD, and a final '.' with '_', so that the name is usable on every file system.
std::string CleanFileName(std::string_view name, bool replace_slashes);
void CleanFileNameInPlace(std::string& name, bool replace_slashes);
bool IsUsableFileName(std::string_view name, bool slashes_allowed);

std::string PercentEncode(std::string_view text);
std::string PercentDecode(std::string_view text);
std::string CreateFileURL(std::string_view path);

// The absolute path with every symbolic link along it resolved, as far as the entries exist.
std::string ResolveFullPath(std::string_view path);

} // namespace Path
