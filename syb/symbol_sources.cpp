#include "syb/symbol_database.h"

namespace syb {

bool SourceModulePair::matches(const Symbol& symbol) const
{
  if (symbol.source() != source)
    return false;
  if (!module_symbol)
    return !symbol.module_handle().valid();
  return symbol.module_handle() == module_symbol->handle();
}

Outcome<SymbolHandle> SymbolDatabase::find_or_add_source(const std::string& name)
{
  const auto existing = symbol_source_list.handles_named(name);
  if (!existing.empty() && existing.begin()->second.valid())
    return existing.begin()->second;

  Outcome<SymbolSourceSymbol*> source = symbol_source_list.add_symbol(name, 0xFFFFFFFF, SymbolHandle(), nullptr);
  if (!source.success())
    return Outcome<SymbolHandle>(std::move(source));
  return (*source)->handle();
}

Outcome<DataTypeSymbol*> SymbolDatabase::add_data_type_unless_duplicate(std::unique_ptr<ast::Node> node,
                                                                        StabsTypeNumber number, const char* name,
                                                                        SourceFileSymbol& source_file,
                                                                        const SourceModulePair& source_module)
{
  const auto same_named = data_type_list.handles_named(name);
  const bool has_same_named = !same_named.empty();
  const char* mismatch_field = nullptr;
  for (const auto& [type_name, handle] : same_named)
  {
    DataTypeSymbol* existing_type = data_type_list.find_by_handle(handle);
    SYB_CHECK(existing_type);
    // Only types of one import are ever merged.
    if (!source_module.matches(*existing_type))
      continue;
    SYB_CHECK(existing_type->type());

    const ast::NodeMatch match = ast::match_nodes(*existing_type->type(), *node, this, true);
    if (match.verdict == ast::DIFFERENT)
    {
      // Anonymous enums differ all the time; that is not worth a note.
      if (existing_type->type()->descriptor != ast::NODE_ENUM || !existing_type->m_symbol_name.empty())
      {
        existing_type->m_mismatch_field = ast::compare_field_label(match.field);
        mismatch_field = existing_type->m_mismatch_field;
      }
      continue;
    }

    existing_type->m_defining_files.push_back(source_file.handle());
    if (number.type_index >= 0)
      source_file.m_types_by_stabs_number[number] = existing_type->handle();
    if (match.verdict == ast::EQUAL_PREFER_RIGHT)
      existing_type->replace_type(std::move(node));
    return static_cast<DataTypeSymbol*>(nullptr);
  }

  Outcome<DataTypeSymbol*> added = data_type_list.add_symbol(name, source_module.source, source_module.module_symbol);
  if (!added.success())
    return added;
  DataTypeSymbol* data_type = *added;
  data_type->m_defining_files.push_back(source_file.handle());
  if (number.type_index >= 0)
    source_file.m_types_by_stabs_number[number] = data_type->handle();
  if (has_same_named)
    data_type->m_mismatch_field = mismatch_field;
  data_type->replace_type(std::move(node));
  return data_type;
}

} // namespace syb
