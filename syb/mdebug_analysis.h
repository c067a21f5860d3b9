#pragma once

#include "syb/mdebug_section.h"
#include "syb/symbols.h"
#include "syb/util.h"

#include <optional>
#include <string>
#include <vector>

// The local symbols of one .mdebug file (one translation unit) turned into database symbols: its
// data types, its functions with their parameters, locals, line numbers and included files, and
// its global variables, all tied to the unit's source file symbol.
namespace syb {

class SymbolDatabase;
struct MdebugImportContext;
struct MdebugStabsEntry;
struct StabsConversionContext;
struct StabsType;

enum AnalyserPhase : u32
{
  OUTSIDE_FUNCTION = 0,    // no function open, or the last one was closed
  INSIDE_FUNCTION = 1,     // a function was opened and its END text symbol is still to come
  AFTER_FUNCTION_TEXT = 2, // the END text symbol gave the function its size; its stabs may follow
};

// The section class a storage class places a variable in; none for a storage that holds no
// variable (text, registers, debugging information and the like).
std::optional<GlobalLocationKind> global_location_of_storage(MdebugStorage storage);

// Fed a file's entries in table order, then on_end_of_symbols once. Every new symbol is tagged
// with the import's group. The first failure ends the file's import; what was made until then
// stays in the database.
class LocalSymbolTableAnalyser
{
public:
  LocalSymbolTableAnalyser(SymbolDatabase& database, const MdebugImportContext& import_context,
                           const StabsConversionContext& conversion, SourceFileSymbol& unit_file);

  Outcome<void> on_source_file(const char* path);
  Outcome<void> on_data_type(const MdebugStabsEntry& entry);
  Outcome<void> on_global_variable(const std::string& name, u32 address, const StabsType& type, bool is_static,
                                   GlobalLocationKind location);
  Outcome<void> on_include_file(const char* path, u32 address);
  Outcome<void> on_procedure(const char* name, u32 address, const MdebugProcedureRecord* procedure, bool is_static);
  Outcome<void> on_label(const char* name, u32 address, s32 line_number);
  Outcome<void> on_text_end(const char* name, u32 value);
  Outcome<void> on_function(const std::string& name, const StabsType& type, u32 address);
  Outcome<void> close_function();
  Outcome<void> on_parameter(const std::string& name, const StabsType& type, bool on_stack, s32 value,
                             bool by_reference);
  Outcome<void> local_variable(const std::string& name, const StabsType& type, s32 value, char descriptor,
                               MdebugStorage storage);
  Outcome<void> on_block_open(u32 value);
  Outcome<void> on_block_close(u32 value);
  Outcome<void> on_end_of_symbols();

  AnalyserPhase phase() const { return m_phase; }

private:
  Outcome<void> open_function(const std::string& name, u32 address);
  // The function whose symbols are being read; null when none is open.
  FunctionSymbol* current_function();
  // What block ranges are relative to: the start of the function they stand in (the file's start
  // outside one, or while the function has no address).
  u32 block_base();
  // Converts a type at the top of a symbol, as the analysis does for every kind of symbol.
  Outcome<std::unique_ptr<ast::Node>> convert(const StabsType& type, bool substitute_type_name,
                                              bool substitute_self_reference) const;

  SymbolDatabase& m_database;
  const MdebugImportContext& m_import_context;
  const StabsConversionContext& m_conversion;
  AnalyserPhase m_phase = OUTSIDE_FUNCTION;
  SourceFileSymbol& m_unit_file; // its list does not grow while the file is analysed
  std::vector<SymbolHandle> m_function_handles;
  std::vector<SymbolHandle> m_global_handles;
  SymbolHandle m_current_function; // a handle, as the function list grows under a pointer
  std::vector<SymbolHandle> m_function_parameters;
  std::vector<SymbolHandle> m_function_locals;
  std::vector<std::vector<SymbolHandle>> m_open_blocks; // the locals each open block scopes
  std::vector<SymbolHandle> m_block_candidates;         // locals made since the last block opened
  std::string m_next_defining_path;
};

} // namespace syb
