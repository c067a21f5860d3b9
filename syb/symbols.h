#pragma once

#include "syb/ast.h"
#include "syb/stabs_type_number.h"
#include "syb/symbol_handles.h"
#include "syb/util.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// The ten symbol records of the database. Symbols refer to each other by handle, never by pointer;
// each owns only its own members (name, type tree, paths, handle lists).
namespace syb {

class SymbolDatabase;
class LocalVariableSymbol;
class ParameterVariableSymbol;
template <typename SymbolType>
class SymbolList;

// The fields every kind starts with.
class Symbol
{
  template <typename>
  friend class SymbolList;

public:
  SymbolHandle handle() const { return m_own_handle; }
  SymbolHandle source() const { return m_source_handle; }
  SymbolHandle module_handle() const { return m_module_handle; }

  ast::Node* type() { return m_type_tree.get(); }
  const ast::Node* type() const { return m_type_tree.get(); }
  // Takes the new tree and counts the change in the type version (modulo 2^31).
  void replace_type(std::unique_ptr<ast::Node> type);
  u32 type_version() const { return m_type_version; }

  // A marked symbol stays usable until its list is swept.
  bool is_marked() const { return m_pending_destruction; }
  void mark_for_destruction() { m_pending_destruction = 1; }

private:
  SymbolHandle m_own_handle;
  SymbolHandle m_source_handle;

public:
  u32 m_start_address = 0xFFFFFFFF; // 0xFFFFFFFF: none
  u32 m_byte_size = 0;              // 0: unknown
  std::string m_symbol_name;

private:
  std::unique_ptr<ast::Node> m_type_tree;
  u32 m_type_version : 31 = 0;
  u32 m_pending_destruction : 1 = 0;
  SymbolHandle m_module_handle;
};

// The section class that holds a global or static variable.
enum GlobalLocationKind : u32
{
  LOCATION_NIL = 0,
  LOCATION_DATA = 1,
  LOCATION_BSS = 2,
  LOCATION_ABS = 3,
  LOCATION_SDATA = 4,
  LOCATION_SBSS = 5,
  LOCATION_RDATA = 6,
  LOCATION_COMMON = 7,
  LOCATION_SCOMMON = 8,
  LOCATION_SUNDEFINED = 9,
};

struct GlobalLocation
{
  GlobalLocationKind location_kind = LOCATION_NIL;
};

struct RegisterLocation
{
  s32 dbx_register = -1;
  bool by_reference = false; // the register holds the variable's address
};

struct StackLocation
{
  s32 stack_offset = 0; // from the stack pointer
};

// Where a local variable lives; a static local has a global location.
using VariableLocation = std::variant<GlobalLocation, RegisterLocation, StackLocation>;
// Where a parameter lives: never static.
using ParameterLocation = std::variant<RegisterLocation, StackLocation>;

class DataTypeSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_DATA_TYPE;
  static constexpr const char* NAME = "Data Type";
  static constexpr bool HAS_ADDRESS_INDEX = false;
  static constexpr bool HAS_NAME_INDEX = true;

  std::vector<SymbolHandle> m_defining_files; // in the order they were added
  // The field in which a same-named type last differed when this one was compared to it.
  const char* m_mismatch_field = nullptr;
  u8 m_synthesised : 1 = 0; // created only to stand for a name that could not be resolved
  u8 m_single_file : 1 = 0;
};

struct LineNumberPair
{
  u32 address = 0;
  s32 line_number = 0;
};

struct IncludedFile
{
  u32 address = 0;
  std::string path;
};

class FunctionSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_FUNCTION;
  static constexpr const char* NAME = "Function";
  static constexpr bool HAS_ADDRESS_INDEX = true;
  static constexpr bool HAS_NAME_INDEX = true;

  void set_raw_name(std::string raw_name) { m_raw_name = std::move(raw_name); }
  // The name as the symbol table gives it.
  const std::string& raw_name_or_name() const { return m_raw_name.empty() ? m_symbol_name : m_raw_name; }
  void set_code_hash(u32 code_hash) { m_code_hash = code_hash; }
  u32 code_hash() const { return m_code_hash; }

  // Replace the child lists and keep the children's links back to this function.
  const std::optional<std::vector<SymbolHandle>>& parameter_handles() const { return m_parameter_handles; }
  void assign_parameter_handles(std::optional<std::vector<SymbolHandle>> handles,
                                SymbolList<ParameterVariableSymbol>& parameters);
  const std::optional<std::vector<SymbolHandle>>& local_handles() const { return m_local_handles; }
  void assign_local_handles(std::optional<std::vector<SymbolHandle>> handles,
                            SymbolList<LocalVariableSymbol>& locals);

  // Marks the parameters and locals; nothing when `database` is null.
  void mark_owned_variables(SymbolDatabase* database) const;

  std::string m_defining_path;
  u32 m_storage_kind = ast::STORAGE_NONE;
  u32 m_frame_size = 0xFFFFFFFF;
  std::vector<LineNumberPair> m_line_table;
  std::vector<IncludedFile> m_included_files;
  bool m_never_returns = false;
  SymbolHandle m_source_file_handle;

private:
  std::optional<std::vector<SymbolHandle>> m_parameter_handles;
  std::optional<std::vector<SymbolHandle>> m_local_handles;
  std::string m_raw_name;
  u32 m_code_hash = 0;
};

class GlobalVariableSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_GLOBAL_VARIABLE;
  static constexpr const char* NAME = "Global Variable";
  static constexpr bool HAS_ADDRESS_INDEX = true;
  static constexpr bool HAS_NAME_INDEX = true;

  void set_raw_name(std::string raw_name) { m_raw_name = std::move(raw_name); }
  const std::string& raw_name_or_name() const { return m_raw_name.empty() ? m_symbol_name : m_raw_name; }

  GlobalLocationKind m_location = LOCATION_NIL;
  u32 m_storage_kind = ast::STORAGE_NONE;
  SymbolHandle m_source_file_handle;

private:
  std::string m_raw_name;
};

class LabelSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_LABEL;
  static constexpr const char* NAME = "Label";
  static constexpr bool HAS_ADDRESS_INDEX = true;
  static constexpr bool HAS_NAME_INDEX = true;

  bool m_compiler_marker = false; // one of the compiler's marker symbols
};

class LocalVariableSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_LOCAL_VARIABLE;
  static constexpr const char* NAME = "Local Variable";
  static constexpr bool HAS_ADDRESS_INDEX = true;
  static constexpr bool HAS_NAME_INDEX = false;

  VariableLocation m_variable_location;
  u32 m_live_from = 0xFFFFFFFF; // the block in which the variable lives
  u32 m_live_to = 0xFFFFFFFF;
  SymbolHandle m_function_handle;
};

class ModuleSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_MODULE;
  static constexpr const char* NAME = "Module";
  static constexpr bool HAS_ADDRESS_INDEX = false;
  static constexpr bool HAS_NAME_INDEX = true;

  bool m_irx_module = false; // an IOP module whose export table was registered
  s32 m_major_version = -1;
  s32 m_minor_version = -1;
};

class ParameterVariableSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_PARAMETER_VARIABLE;
  static constexpr const char* NAME = "Parameter Variable";
  static constexpr bool HAS_ADDRESS_INDEX = false;
  static constexpr bool HAS_NAME_INDEX = false;

  ParameterLocation m_variable_location;
  SymbolHandle m_function_handle;
};

class SectionSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_SECTION;
  static constexpr const char* NAME = "Section";
  static constexpr bool HAS_ADDRESS_INDEX = true;
  static constexpr bool HAS_NAME_INDEX = true;

  bool is_text_section() const;
  bool holds_data() const;
};

class SourceFileSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_SOURCE_FILE;
  static constexpr const char* NAME = "Source File";
  static constexpr bool HAS_ADDRESS_INDEX = true;
  static constexpr bool HAS_NAME_INDEX = true;

  const std::vector<SymbolHandle>& function_handles() const { return m_function_handles; }
  void assign_function_handles(std::vector<SymbolHandle> handles, SymbolList<FunctionSymbol>& functions);
  const std::vector<SymbolHandle>& global_handles() const { return m_global_handles; }
  void assign_global_handles(std::vector<SymbolHandle> handles, SymbolList<GlobalVariableSymbol>& globals);

  // Marks the functions with their variables and the globals; nothing when `database` is null.
  void mark_owned_symbols(SymbolDatabase* database) const;

  std::string m_directory;  // where the file was compiled
  std::string m_given_path; // as the symbol table writes it; the name is the joined full path
  std::map<StabsTypeNumber, SymbolHandle> m_types_by_stabs_number; // to data type handles
  std::set<std::string> m_toolchain_labels;

private:
  std::vector<SymbolHandle> m_function_handles;
  std::vector<SymbolHandle> m_global_handles;
};

class SymbolSourceSymbol : public Symbol
{
public:
  static constexpr SymbolKind KIND = KIND_SYMBOL_SOURCE;
  static constexpr const char* NAME = "Symbol Source";
  static constexpr bool HAS_ADDRESS_INDEX = false;
  static constexpr bool HAS_NAME_INDEX = true;
};

} // namespace syb
