// Seeded random nocash files: each import succeeds or fails with an error text, and never reads or
// writes out of bounds (this suite runs under the sanitizers).
#include "syb/symbol_database.h"
#include "vemux/debugger/NocashSymbols.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

TEST(NocashFuzz, RandomFilesImportOrFailCleanly)
{
  const std::filesystem::path path =
    std::filesystem::temp_directory_path() / ("nocash-fuzz-" + std::to_string(::getpid()) + ".sym");
  static const char* const kPieces[] = {"00100000 ", "0 ", "main", ",", ":", ".wrd", ".byt", ".dbl", ".asc", ".",
    "0008", "00000040", "ffffffff", "\n", "\r\n", " ", "\t", "zz", "0000"};
  std::mt19937 random(1140);
  for (int round = 0; round < 300; round++)
  {
    std::string text;
    const int length = static_cast<int>(random() % 600);
    for (int i = 0; i < length; i++)
    {
      if (round % 2 == 0)
        text += kPieces[random() % std::size(kPieces)];
      else
        text += static_cast<char>(random() % 256);
    }
    std::ofstream(path, std::ios::binary) << text;
    syb::SymbolDatabase db;
    BuiltInTypeMap builtIns;
    AddBuiltInTypes(db, builtIns);
    std::string error;
    const NocashResult result = ImportNocashSymbols(db, path.string(), 0, builtIns, error);
    EXPECT_NE(result, NocashResult::NotOpened);
    if (result == NocashResult::Failed)
    {
      EXPECT_FALSE(error.empty());
    }
  }
  std::filesystem::remove(path);
}

} // namespace
