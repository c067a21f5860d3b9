#include "syb/symbols.h"

#include "syb/symbol_list.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace syb {

namespace {

// Drops the links back to `parent` of the children it had, then links the new ones.
template <typename Child>
void relink_children(const std::vector<SymbolHandle>* old_children, const std::vector<SymbolHandle>* new_children,
                     SymbolList<Child>& list, SymbolHandle parent, SymbolHandle Child::*back_link)
{
  if (old_children)
  {
    for (const SymbolHandle handle : *old_children)
    {
      Child* child = list.find_by_handle(handle);
      if (child && child->*back_link == parent)
        child->*back_link = SymbolHandle();
    }
  }
  if (new_children)
  {
    for (const SymbolHandle handle : *new_children)
    {
      if (Child* child = list.find_by_handle(handle))
        child->*back_link = parent;
    }
  }
}

template <typename Handles>
const std::vector<SymbolHandle>* present(const std::optional<Handles>& handles)
{
  return handles ? &*handles : nullptr;
}

} // namespace

void Symbol::replace_type(std::unique_ptr<ast::Node> type)
{
  m_type_tree = std::move(type);
  m_type_version = (m_type_version + 1) & 0x7FFFFFFF;
}

void FunctionSymbol::assign_parameter_handles(std::optional<std::vector<SymbolHandle>> handles,
                                              SymbolList<ParameterVariableSymbol>& parameters)
{
  relink_children(present(m_parameter_handles), present(handles), parameters, handle(),
                  &ParameterVariableSymbol::m_function_handle);
  m_parameter_handles = std::move(handles);
}

void FunctionSymbol::assign_local_handles(std::optional<std::vector<SymbolHandle>> handles,
                                          SymbolList<LocalVariableSymbol>& locals)
{
  relink_children(present(m_local_handles), present(handles), locals, handle(),
                  &LocalVariableSymbol::m_function_handle);
  m_local_handles = std::move(handles);
}

void SourceFileSymbol::assign_function_handles(std::vector<SymbolHandle> handles,
                                               SymbolList<FunctionSymbol>& functions)
{
  relink_children(&m_function_handles, &handles, functions, handle(), &FunctionSymbol::m_source_file_handle);
  m_function_handles = std::move(handles);
}

void SourceFileSymbol::assign_global_handles(std::vector<SymbolHandle> handles,
                                             SymbolList<GlobalVariableSymbol>& globals)
{
  relink_children(&m_global_handles, &handles, globals, handle(), &GlobalVariableSymbol::m_source_file_handle);
  m_global_handles = std::move(handles);
}

bool SectionSymbol::is_text_section() const
{
  return m_symbol_name == ".text";
}

bool SectionSymbol::holds_data() const
{
  static constexpr std::array<std::string_view, 10> DATA_SECTIONS = {
    ".data", ".lita", ".lit4", ".lit8", ".bss", ".lit", ".rdata", ".rodata", ".sbss", ".sdata"};
  return std::find(DATA_SECTIONS.begin(), DATA_SECTIONS.end(), m_symbol_name) != DATA_SECTIONS.end();
}

} // namespace syb
