#include "syb/mdebug_analysis.h"

#include "syb/mdebug_importer.h"
#include "syb/mdebug_symbols.h"
#include "syb/stabs_to_ast.h"
#include "syb/symbol_database.h"

#include <string>

namespace syb {

std::optional<GlobalLocationKind> global_location_of_storage(MdebugStorage storage)
{
  switch (storage)
  {
    case MDEBUG_STORAGE_NIL: return LOCATION_NIL;
    case MDEBUG_STORAGE_DATA: return LOCATION_DATA;
    case MDEBUG_STORAGE_BSS: return LOCATION_BSS;
    case MDEBUG_STORAGE_ABS: return LOCATION_ABS;
    case MDEBUG_STORAGE_SDATA: return LOCATION_SDATA;
    case MDEBUG_STORAGE_SBSS: return LOCATION_SBSS;
    case MDEBUG_STORAGE_RDATA: return LOCATION_RDATA;
    case MDEBUG_STORAGE_COMMON: return LOCATION_COMMON;
    case MDEBUG_STORAGE_SCOMMON: return LOCATION_SCOMMON;
    case MDEBUG_STORAGE_SUNDEFINED: return LOCATION_SUNDEFINED;
    default: return std::nullopt;
  }
}

LocalSymbolTableAnalyser::LocalSymbolTableAnalyser(SymbolDatabase& database, const MdebugImportContext& import_context,
                                                   const StabsConversionContext& conversion,
                                                   SourceFileSymbol& unit_file)
  : m_database(database)
  , m_import_context(import_context)
  , m_conversion(conversion)
  , m_unit_file(unit_file)
{
}

Outcome<std::unique_ptr<ast::Node>> LocalSymbolTableAnalyser::convert(const StabsType& type,
                                                                      bool substitute_type_name,
                                                                      bool substitute_self_reference) const
{
  return stabs_type_to_ast(type, nullptr, m_conversion, 0, substitute_type_name, substitute_self_reference);
}

FunctionSymbol* LocalSymbolTableAnalyser::current_function()
{
  return m_database.function_list.find_by_handle(m_current_function);
}

Outcome<void> LocalSymbolTableAnalyser::on_source_file(const char*)
{
  if (m_next_defining_path.empty())
    m_next_defining_path = m_unit_file.m_given_path;
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_data_type(const MdebugStabsEntry& entry)
{
  const StabsType& type = *entry.stab.type;
  Outcome<std::unique_ptr<ast::Node>> converted = convert(type, false, false);
  if (!converted.success())
    return Outcome<void>(std::move(converted));
  std::unique_ptr<ast::Node> tree = std::move(*converted);

  // An anonymous struct named by a typedef: its this-pointers refer to the typedef.
  if (entry.typedef_named && tree->descriptor == ast::NODE_STRUCT_OR_UNION)
    tree->as<ast::StructOrUnion>().link_self_parameters_to_typedef(entry.stab.name, type.type_number,
                                                                   m_conversion.file_handle);

  const ImporterFlags flags = m_import_context.flags;
  bool is_typedef = entry.typedef_named;
  if (tree->descriptor == ast::NODE_STRUCT_OR_UNION)
  {
    const bool struct_kind = tree->as<ast::StructOrUnion>().struct_kind;
    is_typedef |= struct_kind ? (flags & STRUCTS_AS_TYPEDEFS) != 0 : (flags & UNIONS_AS_TYPEDEFS) != 0;
  }
  else if (tree->descriptor == ast::NODE_ENUM)
  {
    is_typedef |= (flags & ENUMS_AS_TYPEDEFS) != 0;
  }
  tree->name = entry.stab.name == " " ? "" : entry.stab.name;
  if (is_typedef)
    tree->storage_class = ast::STORAGE_TYPEDEF;
  const std::string name = tree->name;

  const SourceModulePair& group = m_import_context.group;
  if (!(flags & KEEP_DUPLICATE_TYPES))
  {
    Outcome<DataTypeSymbol*> added = m_database.add_data_type_unless_duplicate(
      std::move(tree), type.type_number, name.c_str(), m_unit_file, group);
    return added.success() ? Outcome<void>() : Outcome<void>(std::move(added));
  }

  Outcome<DataTypeSymbol*> added = m_database.data_type_list.add_symbol(name, group.source, group.module_symbol);
  if (!added.success())
    return Outcome<void>(std::move(added));
  m_unit_file.m_types_by_stabs_number[type.type_number] = (*added)->handle();
  (*added)->replace_type(std::move(tree));
  (*added)->m_defining_files.push_back(m_unit_file.handle());
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_global_variable(const std::string& name, u32 address,
                                                           const StabsType& type, bool is_static,
                                                           GlobalLocationKind location)
{
  const SourceModulePair& group = m_import_context.group;
  Outcome<GlobalVariableSymbol*> added = m_database.global_variable_list.add_imported_symbol(
    name, group.source, group.module_symbol, address, m_import_context.flags, m_import_context.demanglers);
  if (!added.success())
    return Outcome<void>(std::move(added));
  GlobalVariableSymbol& global = **added;
  m_global_handles.push_back(global.handle());

  Outcome<std::unique_ptr<ast::Node>> tree = convert(type, true, false);
  if (!tree.success())
    return Outcome<void>(std::move(tree));
  if (is_static)
    global.m_storage_kind = ast::STORAGE_STATIC;
  global.replace_type(std::move(*tree));
  global.m_location = location;
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_include_file(const char* path, u32 address)
{
  FunctionSymbol* function = current_function();
  if (m_phase == INSIDE_FUNCTION && function)
    function->m_included_files.push_back({address, path});
  else
    m_next_defining_path = path;
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::open_function(const std::string& name, u32 address)
{
  if (m_current_function.valid())
  {
    Outcome<void> closed = close_function();
    if (!closed.success())
      return closed;
  }

  const SourceModulePair& group = m_import_context.group;
  Outcome<FunctionSymbol*> added = m_database.function_list.add_imported_symbol(
    name, group.source, group.module_symbol, address, m_import_context.flags, m_import_context.demanglers);
  if (!added.success())
    return Outcome<void>(std::move(added));
  FunctionSymbol& function = **added;
  m_current_function = function.handle();
  m_function_handles.push_back(function.handle());
  m_phase = INSIDE_FUNCTION;

  if (!m_next_defining_path.empty() && !m_unit_file.m_given_path.empty())
    function.m_defining_path = m_next_defining_path;
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_procedure(const char* name, u32 address,
                                                     const MdebugProcedureRecord* procedure, bool is_static)
{
  const FunctionSymbol* open = current_function();
  if (!open || open->raw_name_or_name() != name)
  {
    Outcome<void> opened = open_function(name, address);
    if (!opened.success())
      return opened;
  }
  FunctionSymbol& function = *current_function();
  if (is_static)
    function.m_storage_kind = ast::STORAGE_STATIC;
  if (procedure)
    function.m_frame_size = static_cast<u32>(procedure->frame_size);
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_label(const char* name, u32 address, s32 line_number)
{
  FunctionSymbol* function = current_function();
  if (address != 0xFFFFFFFF && function && name[0] == '$')
    function->m_line_table.push_back({address, line_number});
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_text_end(const char*, u32 value)
{
  if (m_phase != INSIDE_FUNCTION)
    return {};
  FunctionSymbol* function = current_function();
  if (!function)
    return SYB_FAILURE("END TEXT symbol outside of function.");
  function->m_byte_size = value;
  m_phase = AFTER_FUNCTION_TEXT;
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_function(const std::string& name, const StabsType& type, u32 address)
{
  const FunctionSymbol* open = current_function();
  if (!open || open->raw_name_or_name() != name)
  {
    Outcome<void> opened = open_function(name, address);
    if (!opened.success())
      return opened;
  }
  else if (address != 0xFFFFFFFF && open->m_start_address < address)
  {
    // A module loaded elsewhere keeps the procedure's address: the stab's is not relocated.
    const ModuleSymbol* module = m_import_context.group.module_symbol;
    if (module && (module->m_start_address == 0 || module->m_start_address == 0xFFFFFFFF))
      m_database.function_list.relocate_symbol(m_current_function, address);
  }

  Outcome<std::unique_ptr<ast::Node>> tree = convert(type, true, true);
  if (!tree.success())
    return Outcome<void>(std::move(tree));
  current_function()->replace_type(std::move(*tree));
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::close_function()
{
  if (FunctionSymbol* function = current_function())
  {
    function->assign_parameter_handles(std::move(m_function_parameters), m_database.parameter_variable_list);
    function->assign_local_handles(std::move(m_function_locals), m_database.local_variable_list);
  }
  m_current_function = SymbolHandle();
  m_function_parameters.clear();
  m_function_locals.clear();
  m_open_blocks.clear();
  m_block_candidates.clear();
  m_phase = OUTSIDE_FUNCTION;
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_parameter(const std::string& name, const StabsType& type, bool on_stack,
                                                     s32 value, bool by_reference)
{
  if (!current_function())
    return SYB_FAILURE("Parameter symbol before first func/proc symbol.");

  const SourceModulePair& group = m_import_context.group;
  Outcome<ParameterVariableSymbol*> added =
    m_database.parameter_variable_list.add_symbol(name, group.source, group.module_symbol);
  if (!added.success())
    return Outcome<void>(std::move(added));
  ParameterVariableSymbol& parameter = **added;
  m_function_parameters.push_back(parameter.handle());

  Outcome<std::unique_ptr<ast::Node>> tree = convert(type, true, true);
  if (!tree.success())
    return Outcome<void>(std::move(tree));
  parameter.replace_type(std::move(*tree));
  if (on_stack)
    parameter.m_variable_location = StackLocation{value};
  else
    parameter.m_variable_location = RegisterLocation{value, by_reference};
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::local_variable(const std::string& name, const StabsType& type, s32 value,
                                                       char descriptor, MdebugStorage storage)
{
  if (!current_function())
    return {};

  const SourceModulePair& group = m_import_context.group;
  const u32 address = descriptor == 'V' ? static_cast<u32>(value) : 0xFFFFFFFF;
  Outcome<LocalVariableSymbol*> added =
    m_database.local_variable_list.add_symbol(name, address, group.source, group.module_symbol);
  if (!added.success())
    return Outcome<void>(std::move(added));
  LocalVariableSymbol& local = **added;
  m_function_locals.push_back(local.handle());
  m_block_candidates.push_back(local.handle());

  Outcome<std::unique_ptr<ast::Node>> tree = convert(type, true, false);
  if (!tree.success())
    return Outcome<void>(std::move(tree));
  switch (descriptor)
  {
    case 'V':
    {
      const std::optional<GlobalLocationKind> location = global_location_of_storage(storage);
      if (!location)
      {
        const char* storage_text = storage_name(storage);
        return SYB_FAILURE("Invalid static local variable location %s.",
                           storage_text ? storage_text : std::to_string(storage).c_str());
      }
      local.m_variable_location = GlobalLocation{*location};
      (*tree)->storage_class = ast::STORAGE_STATIC;
      break;
    }
    case 'r':
      local.m_variable_location = RegisterLocation{value};
      break;
    case '_':
      local.m_variable_location = StackLocation{value};
      break;
    default:
      return SYB_FAILURE("LocalSymbolTableAnalyser::local_variable() called with bad symbol descriptor.");
  }
  local.replace_type(std::move(*tree));
  return {};
}

u32 LocalSymbolTableAnalyser::block_base()
{
  const FunctionSymbol* function = current_function();
  return function && function->m_start_address != 0xFFFFFFFF ? function->m_start_address
                                                              : m_unit_file.m_start_address;
}

Outcome<void> LocalSymbolTableAnalyser::on_block_open(u32 value)
{
  for (const SymbolHandle handle : m_block_candidates)
  {
    if (LocalVariableSymbol* local = m_database.local_variable_list.find_by_handle(handle))
      local->m_live_from = block_base() + value;
  }
  m_open_blocks.push_back(std::move(m_block_candidates));
  m_block_candidates.clear();
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_block_close(u32 value)
{
  if (m_open_blocks.empty())
    return SYB_FAILURE("RBRAC symbol without a matching LBRAC symbol.");
  for (const SymbolHandle handle : m_open_blocks.back())
  {
    if (LocalVariableSymbol* local = m_database.local_variable_list.find_by_handle(handle))
      local->m_live_to = block_base() + value;
  }
  m_open_blocks.pop_back();
  return {};
}

Outcome<void> LocalSymbolTableAnalyser::on_end_of_symbols()
{
  if (m_phase == INSIDE_FUNCTION)
    return SYB_FAILURE("Unexpected end of symbol table for '%s'.", m_unit_file.m_symbol_name.c_str());
  if (m_current_function.valid())
  {
    Outcome<void> closed = close_function();
    if (!closed.success())
      return closed;
  }
  m_unit_file.assign_function_handles(std::move(m_function_handles), m_database.function_list);
  m_unit_file.assign_global_handles(std::move(m_global_handles), m_database.global_variable_list);
  return {};
}

} // namespace syb
