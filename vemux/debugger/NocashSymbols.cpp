#include "vemux/debugger/NocashSymbols.h"

#include "syb/ast.h"
#include "syb/symbol_database.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

struct BuiltInType
{
  const char* name;
  syb::ast::BuiltInKind kind;
};

using K = syb::ast::BuiltInKind;
constexpr BuiltInType kBuiltInTypes[] = {{"char", K::PLAIN8}, {"signed char", K::SINT8},
  {"unsigned char", K::UINT8}, {"short", K::SINT16}, {"unsigned short", K::UINT16}, {"int", K::SINT32},
  {"unsigned int", K::UINT32}, {"unsigned", K::UINT32}, {"long", K::SINT64}, {"unsigned long", K::UINT64},
  {"long long", K::SINT64}, {"unsigned long long", K::UINT64}, {"bool", K::BOOL8}, {"float", K::FLOAT32},
  {"double", K::FLOAT64}, {"void", K::VOID}, {"s8", K::SINT8}, {"u8", K::UINT8}, {"s16", K::SINT16},
  {"u16", K::UINT16}, {"s32", K::SINT32}, {"u32", K::UINT32}, {"s64", K::SINT64}, {"u64", K::UINT64},
  {"s128", K::SINT128}, {"u128", K::UINT128}, {"f32", K::FLOAT32}, {"f64", K::FLOAT64}};

// The data directives and their element types.
constexpr BuiltInType kDirectives[] = {
  {".byt", K::UINT8}, {".wrd", K::UINT16}, {".dbl", K::UINT32}, {".asc", K::PLAIN8}};
constexpr const char* kDirectiveTypes[] = {"u8", "u16", "u32", "char"};
constexpr const char* kNocashSource = "Nocash Symbols";

std::unique_ptr<syb::ast::Node> BuiltInNode(syb::ast::BuiltInKind kind)
{
  auto node = std::make_unique<syb::ast::BuiltIn>();
  node->builtin_class = kind;
  node->known_size_bytes = syb::ast::size_of_builtin_class(kind);
  return node;
}

// The named data type when the map has it, else the built-in class itself.
std::unique_ptr<syb::ast::Node> BuiltInReference(const BuiltInTypeMap& builtIns, const char* name,
  syb::ast::BuiltInKind kind)
{
  const auto it = builtIns.find(name);
  if (it == builtIns.end())
    return BuiltInNode(kind);
  auto node = std::make_unique<syb::ast::TypeName>();
  node->target_handle = syb::SymbolHandle(it->second);
  node->known_size_bytes = syb::ast::size_of_builtin_class(kind);
  return node;
}

// Reads one line of at most 255 characters; the rest of a longer line is dropped, so that it cannot
// be read as lines of its own. False at the end of the file.
bool ReadLine(std::FILE* file, char (&line)[256])
{
  if (!std::fgets(line, sizeof(line), file))
    return false;
  const size_t length = std::strlen(line);
  if (length == sizeof(line) - 1 && line[length - 1] != '\n')
  {
    int c;
    do
      c = std::fgetc(file);
    while (c != '\n' && c != EOF);
  }
  return true;
}

// A directive line: false with the error text when adding the variable failed.
bool AddDataSymbol(syb::SymbolDatabase& database, syb::SymbolHandle source, uint32_t address, const char* token,
  const char* line, const BuiltInTypeMap& builtIns, std::string& error)
{
  const char* colon = std::strchr(token, ':');
  unsigned size = 0;
  if (!colon || std::sscanf(colon + 1, "%04x", &size) != 1)
    return true;
  const std::string directive(token, colon);
  for (size_t i = 0; i < std::size(kDirectives); i++)
  {
    if (strcasecmp(directive.c_str(), kDirectives[i].name) != 0)
      continue;
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
      name.pop_back();
    auto added = database.global_variable_list.add_symbol(std::move(name), address, source, nullptr);
    if (!added.success())
    {
      error = added.failure().message;
      return false;
    }
    const int32_t elementSize = syb::ast::size_of_builtin_class(kDirectives[i].kind);
    if (static_cast<int32_t>(size) == elementSize)
    {
      (*added)->replace_type(BuiltInReference(builtIns, kDirectiveTypes[i], kDirectives[i].kind));
    }
    else
    {
      auto array = std::make_unique<syb::ast::Array>();
      array->element = BuiltInReference(builtIns, kDirectiveTypes[i], kDirectives[i].kind);
      array->element_count = static_cast<int32_t>(size) / elementSize;
      array->known_size_bytes = static_cast<int32_t>(size);
      (*added)->replace_type(std::move(array));
    }
    return true;
  }
  return true;
}

bool AddCodeSymbol(syb::SymbolDatabase& database, syb::SymbolHandle source, uint32_t address, const char* token,
  std::string& error)
{
  const char* comma = std::strchr(token, ',');
  unsigned size = 0;
  const bool sized = comma && std::sscanf(comma + 1, "%08x", &size) == 1;
  std::string name = comma ? std::string(token, comma) : std::string(token);
  if (!sized || size == 1)
  {
    auto label = database.label_list.add_symbol(std::move(name), address, source, nullptr);
    if (!label.success())
      error = label.failure().message;
    return label.success();
  }
  auto function = database.function_list.add_symbol(std::move(name), address, source, nullptr);
  if (!function.success())
  {
    error = function.failure().message;
    return false;
  }
  (*function)->m_byte_size = size;
  return true;
}

} // namespace

void AddBuiltInTypes(syb::SymbolDatabase& database, BuiltInTypeMap& builtIns)
{
  auto source = database.find_or_add_source("Built-In");
  if (!source.success())
    return;
  for (const BuiltInType& type : kBuiltInTypes)
  {
    auto symbol = database.data_type_list.add_symbol(type.name, *source, nullptr);
    if (!symbol.success())
      return;
    (*symbol)->replace_type(BuiltInNode(type.kind));
    builtIns[type.name] = (*symbol)->handle().value();
  }
}

NocashResult ImportNocashSymbols(syb::SymbolDatabase& database, const std::string& path, uint32_t baseAddress,
  const BuiltInTypeMap& builtIns, std::string& error)
{
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
  if (!file)
    return NocashResult::NotOpened;
  // The symbols go into a scratch database and move over only when the whole file has been read,
  // so that a failure leaves the database as it was. They are tagged with the database's nocash
  // source when it has one; a new source comes over with them.
  syb::SymbolDatabase scratch;
  const auto existing = database.symbol_source_list.handles_named(kNocashSource);
  syb::SymbolHandle source;
  if (!existing.empty() && existing.begin()->second.valid())
    source = existing.begin()->second;
  else if (auto added = scratch.find_or_add_source(kNocashSource); added.success())
    source = *added;
  else
  {
    error = added.failure().message;
    return NocashResult::Failed;
  }
  char line[256];
  while (ReadLine(file.get(), line))
  {
    unsigned address = 0;
    char token[256];
    if (std::sscanf(line, "%08x %255s", &address, token) != 2)
      continue;
    if (address == 0 && std::strcmp(token, "0") == 0)
      continue;
    address += baseAddress;
    const bool ok = token[0] == '.' ? AddDataSymbol(scratch, source, address, token, line, builtIns, error)
                                    : AddCodeSymbol(scratch, source, address, token, error);
    if (!ok)
      return NocashResult::Failed;
  }
  database.absorb(scratch);
  return NocashResult::Imported;
}
