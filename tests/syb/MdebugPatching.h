#pragma once

#include "syb/util.h"

#include <functional>
#include <string>
#include <vector>

// Edits the .mdebug section of a fixture in place, as a damaged file or another tool would leave
// it. A symbol is found by the start of its text; texts are replaced by texts of the same length.
// Every edit must find what it looks for, or the test fails.
class MdebugPatching
{
public:
  explicit MdebugPatching(std::vector<syb::u8>& elf);

  void SetFileCount(syb::s32 count);
  void SetLocalStorage(const std::string& text, syb::u32 storage);
  void SetExternalStorage(const std::string& text, syb::u32 storage);
  void RenameExternal(const std::string& from, const std::string& to);
  // In the local symbols of one file.
  void ReplaceLocalText(syb::s32 file, const std::string& from, const std::string& to);

  // Where the tables of local symbols and of local strings lie in the file.
  size_t LocalSymbolsOffset() const;
  size_t LocalStringsOffset() const;
  size_t LocalStringsSize() const;

private:
  // Calls `visit` with the file offsets of each symbol record and of its text, until it returns true.
  bool ForEachLocal(syb::s32 only_file, const std::function<bool(size_t, size_t)>& visit) const;
  bool ForEachExternal(const std::function<bool(size_t, size_t)>& visit) const;
  size_t Find(bool external, syb::s32 file, const std::string& text, size_t* text_offset) const;
  void SetStorage(size_t record, syb::u32 storage);
  syb::s32 HeaderField(size_t offset) const;

  std::vector<syb::u8>& m_elf;
  size_t m_header = 0;
};
