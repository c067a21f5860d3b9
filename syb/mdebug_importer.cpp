#include "syb/mdebug_importer.h"

#include "syb/mdebug_analysis.h"
#include "syb/mdebug_section.h"
#include "syb/mdebug_symbols.h"
#include "syb/stabs_to_ast.h"

#include <cstring>
#include <variant>

namespace syb {

namespace {

// Calls `visit` with every symbol of the group that has a type tree, list by list in list order,
// in handle order. Indexes, not iterators: resolving a name may add a data type.
template <typename Visitor>
void for_each_group_tree(SymbolDatabase& database, const SourceModulePair& group, Visitor&& visit)
{
  database.for_each_list([&](auto& list) {
    for (size_t i = 0; i < list.size(); i++)
    {
      Symbol& symbol = list.at(static_cast<s32>(i));
      if (group.matches(symbol) && symbol.type())
        visit(*symbol.type());
    }
  });
}

// Where a global variable lives and the address it has, from its stab and, for a 'G' stab, from
// the external symbol of its name.
struct GlobalPlacement
{
  u32 address;
  std::optional<GlobalLocationKind> location;
};

GlobalPlacement place_global(const MdebugStabsEntry& entry, const MdebugImportContext& context)
{
  const MdebugSymbolEntry& symbol = *entry.symbol;
  if (entry.stab.descriptor == 'S')
    return {static_cast<u32>(symbol.value), global_location_of_storage(symbol.storage)};
  GlobalPlacement placement{0xFFFFFFFF, global_location_of_storage(symbol.storage)};
  if (context.globals_by_name)
  {
    const auto external = context.globals_by_name->find(entry.stab.name);
    if (external != context.globals_by_name->end())
    {
      placement.address = static_cast<u32>(external->second->value);
      placement.location = global_location_of_storage(external->second->storage);
    }
  }
  return placement;
}

Outcome<void> analyse_typed_stab(LocalSymbolTableAnalyser& analyser, const MdebugStabsEntry& entry,
                                 const MdebugImportContext& context)
{
  const StabsParsedSymbol& stab = entry.stab;
  const MdebugSymbolEntry& symbol = *entry.symbol;
  switch (stab.descriptor)
  {
    case 'F':
    case 'f':
      return analyser.on_function(stab.name, *stab.type, static_cast<u32>(symbol.value));
    case 'G':
    case 'S':
    {
      const GlobalPlacement placement = place_global(entry, context);
      if (!placement.location)
        return SYB_FAILURE("Invalid global variable location.");
      return analyser.on_global_variable(stab.name, placement.address, *stab.type, stab.descriptor == 'S',
                                         *placement.location);
    }
    case 'P':
    case 'p':
    case 'a':
    case 'v':
      return analyser.on_parameter(stab.name, *stab.type, stab.descriptor == 'p', symbol.value,
                                   stab.descriptor == 'v' || stab.descriptor == 'a');
    case 'T':
    case 't':
      return analyser.on_data_type(entry);
    case 'V':
    case '_':
    case 'r':
      return analyser.local_variable(stab.name, *stab.type, symbol.value, stab.descriptor, symbol.storage);
    default:
      return {};
  }
}

Outcome<void> analyse_text_symbol(LocalSymbolTableAnalyser& analyser, const MdebugSymbolEntry& symbol)
{
  if (symbol.storage != MDEBUG_STORAGE_TEXT)
    return {};
  const u32 value = static_cast<u32>(symbol.value);
  switch (symbol.kind)
  {
    case MDEBUG_KIND_LABEL: return analyser.on_label(symbol.text, value, static_cast<s32>(symbol.index));
    case MDEBUG_KIND_PROC: return analyser.on_procedure(symbol.text, value, symbol.procedure, false);
    case MDEBUG_KIND_END: return analyser.on_text_end(symbol.text, value);
    case MDEBUG_KIND_STATICPROC: return analyser.on_procedure(symbol.text, value, symbol.procedure, true);
    default: return {};
  }
}

Outcome<void> analyse_entry(LocalSymbolTableAnalyser& analyser, const MdebugStabsEntry& entry,
                            const MdebugImportContext& context)
{
  const MdebugSymbolEntry& symbol = *entry.symbol;
  switch (entry.kind)
  {
    case TYPED_STAB: return analyse_typed_stab(analyser, entry, context);
    case SOURCE_FILE_STAB: return analyser.on_source_file(symbol.text);
    case INCLUDE_FILE_STAB: return analyser.on_include_file(symbol.text, static_cast<u32>(symbol.value));
    case BLOCK_OPEN_STAB: return analyser.on_block_open(static_cast<u32>(symbol.value));
    case BLOCK_CLOSE_STAB: return analyser.on_block_close(static_cast<u32>(symbol.value));
    case FUNCTION_CLOSE_STAB: return analyser.close_function();
    case NON_STAB: return analyse_text_symbol(analyser, symbol);
  }
  return {};
}

// The size of the storage a variable of this type takes: the type pass's size, or where that
// stops at a name resolved by name, the size of the type the name resolves to (but not of a
// forward declaration the import made up). -1 when unknown.
s32 variable_size(const ast::Node& node, const SymbolDatabase& database, int depth = 0)
{
  // Names resolved by name may lead back to themselves.
  constexpr int kMaximumDepth = 64;
  if (node.known_size_bytes >= 0)
    return node.known_size_bytes;
  if (depth > kMaximumDepth)
    return -1;
  if (node.descriptor == ast::NODE_ARRAY)
  {
    const ast::Array& array = node.as<ast::Array>();
    const s32 element = array.element ? variable_size(*array.element, database, depth + 1) : -1;
    return element < 0 ? -1 : static_cast<s32>(static_cast<u32>(element) * static_cast<u32>(array.element_count));
  }
  if (node.descriptor != ast::NODE_TYPE_NAME)
    return -1;
  const DataTypeSymbol* target = database.data_type_list.find_by_handle(node.as<ast::TypeName>().target_handle);
  if (!target || target->m_synthesised || !target->type())
    return -1;
  return variable_size(*target->type(), database, depth + 1);
}

// The sizes of their types, given to the variables that live in memory.
void copy_variable_sizes(SymbolDatabase& database)
{
  for (GlobalVariableSymbol& global : database.global_variable_list)
  {
    const s32 size = global.type() ? variable_size(*global.type(), database) : -1;
    if (size >= 0)
      global.m_byte_size = static_cast<u32>(size);
  }
  for (LocalVariableSymbol& local : database.local_variable_list)
  {
    const s32 size = local.type() ? variable_size(*local.type(), database) : -1;
    if (std::holds_alternative<GlobalLocation>(local.m_variable_location) && size >= 0)
      local.m_byte_size = static_cast<u32>(size);
  }
}

void remove_functions_without_address(SymbolDatabase& database, const SourceModulePair& group)
{
  bool marked = false;
  for (FunctionSymbol& function : database.function_list)
  {
    if (group.matches(function) && function.m_start_address == 0xFFFFFFFF)
    {
      function.mark_for_destruction();
      marked = true;
    }
  }
  if (marked)
    database.sweep_marked();
}

} // namespace

Outcome<void> import_mdebug_section(SymbolDatabase& database, std::span<const u8> image, u32 section_offset,
                                    const SourceModulePair& group, ImporterFlags importer_flags,
                                    const DemanglerCallbacks& demanglers, const std::atomic_bool* interrupt)
{
  MdebugSectionReader reader;
  Outcome<void> opened = reader.open(image, static_cast<s32>(section_offset));
  if (!opened.success())
    return opened;
  Outcome<std::vector<MdebugSymbolEntry>> externals = reader.read_externals();
  if (!externals.success())
    return Outcome<void>(std::move(externals));

  std::map<u32, const MdebugSymbolEntry*> procedures_by_address;
  std::map<std::string_view, const MdebugSymbolEntry*, std::less<>> globals_by_name;
  for (const MdebugSymbolEntry& external : *externals)
  {
    if (external.kind == MDEBUG_KIND_PROC)
      procedures_by_address[static_cast<u32>(external.value)] = &external;
    if (external.kind == MDEBUG_KIND_GLOBAL && external.storage != MDEBUG_STORAGE_UNDEFINED)
      globals_by_name[external.text] = &external;
  }

  MdebugImportContext context;
  context.reader = &reader;
  context.procedures_by_address = &procedures_by_address;
  context.globals_by_name = &globals_by_name;
  context.group = group;
  context.flags = importer_flags;
  context.demanglers = demanglers;
  return import_mdebug_files(database, context, interrupt);
}

Outcome<void> import_mdebug_files(SymbolDatabase& database, const MdebugImportContext& context,
                                  const std::atomic_bool* interrupt)
{
  const SourceModulePair& group = context.group;
  for (s32 index = 0; index < context.reader->count_files(); index++)
  {
    if (interrupt_requested(interrupt))
      return SYB_FAILURE("Operation interrupted by user.");
    Outcome<MdebugFileEntry> file = context.reader->read_file(index);
    if (!file.success())
      return Outcome<void>(std::move(file));
    Outcome<void> imported = import_mdebug_file(database, *file, context);
    if (!imported.success())
      return imported;
  }

  for (DataTypeSymbol& data_type : database.data_type_list)
  {
    if (group.matches(data_type) && data_type.m_defining_files.size() == 1)
      data_type.m_single_file = 1;
  }

  Outcome<void> bound;
  TypeNameBinding binding{database, group, &context.flags, &bound};
  for_each_group_tree(database, group, [&](ast::Node& tree) { bind_type_names(tree, binding); });
  if (!bound.success())
    return bound;

  for_each_group_tree(database, group, [&](ast::Node& tree) { fill_type_sizes(tree, database); });
  copy_variable_sizes(database);

  if (context.flags & DISCARD_DUPLICATE_FUNCTION_ADDRESSES)
    discard_duplicate_function_addresses(database, group);
  if (context.procedures_by_address)
    discard_unconfirmed_function_addresses(database, group, *context.procedures_by_address);
  if (context.flags & REMOVE_FUNCTIONS_WITHOUT_ADDRESS)
    remove_functions_without_address(database, group);
  return {};
}

Outcome<void> import_mdebug_file(SymbolDatabase& database, const MdebugFileEntry& file,
                                 const MdebugImportContext& context)
{
  ImporterFlags file_flags = context.flags;
  Outcome<std::vector<MdebugStabsEntry>> entries = collect_stabs_entries(file, &file_flags);
  if (!entries.success())
    return Outcome<void>(std::move(entries));

  StabsTypeMap type_records;
  for (const MdebugStabsEntry& entry : *entries)
  {
    if (entry.kind == TYPED_STAB)
      entry.stab.type->register_numbered_types(type_records);
  }

  const SourceModulePair& group = context.group;
  Outcome<SourceFileSymbol*> added =
    database.source_file_list.add_symbol(file.resolved_path, file.text_address, group.source, group.module_symbol);
  if (!added.success())
    return Outcome<void>(std::move(added));
  SourceFileSymbol& source_file = **added;
  source_file.m_directory = file.working_directory;
  source_file.m_given_path = file.recorded_path;
  for (const MdebugSymbolEntry& symbol : file.symbols)
  {
    if (symbol.storage == MDEBUG_STORAGE_INFO && std::strcmp(symbol.text, "@stabs") != 0)
      source_file.m_toolchain_labels.emplace(symbol.text);
  }

  StabsConversionContext conversion;
  conversion.file_handle = source_file.handle();
  conversion.type_records = &type_records;
  conversion.importer_flags = file_flags;
  conversion.demanglers = context.demanglers;
  LocalSymbolTableAnalyser analyser(database, context, conversion, source_file);
  for (const MdebugStabsEntry& entry : *entries)
  {
    if (entry.redundant)
      continue;
    Outcome<void> analysed = analyse_entry(analyser, entry, context);
    if (!analysed.success())
      return analysed;
  }
  return analyser.on_end_of_symbols();
}

} // namespace syb
