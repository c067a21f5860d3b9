#include "SymbolDatabaseDump.h"

#include "syb/symbol_database.h"

#include <cstdio>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

using namespace syb::ast;
using syb::SymbolHandle;

namespace {

// The C spelling of a built-in kind that no name describes.
const char* KindName(BuiltInKind kind)
{
  switch (kind)
  {
    case BuiltInKind::VOID: return "void";
    case BuiltInKind::UINT8: return "unsigned char";
    case BuiltInKind::SINT8: return "signed char";
    case BuiltInKind::PLAIN8: return "char";
    case BuiltInKind::BOOL8: return "bool";
    case BuiltInKind::UINT16: return "unsigned short";
    case BuiltInKind::SINT16: return "short";
    case BuiltInKind::UINT32: return "unsigned int";
    case BuiltInKind::SINT32: return "int";
    case BuiltInKind::FLOAT32: return "float";
    case BuiltInKind::UINT64: return "unsigned long long";
    case BuiltInKind::SINT64: return "long long";
    case BuiltInKind::FLOAT64: return "double";
    case BuiltInKind::UINT128: return "unsigned __int128";
    case BuiltInKind::SINT128: return "__int128";
    case BuiltInKind::PLAIN128: return "__int128";
    case BuiltInKind::FLOAT128: return "long double";
  }
  return "?";
}

const char* AccessLabel(syb::u8 access)
{
  switch (access)
  {
    case ACCESS_PROTECTED: return "protected";
    case ACCESS_PRIVATE: return "private";
    default: return "public";
  }
}

std::string Hex(syb::u32 value)
{
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

class Printer
{
public:
  Printer(const syb::SymbolDatabase* database, bool cplusplus)
    : m_database(database)
    , m_cplusplus(cplusplus)
  {
  }

  // `root` gives a struct, union or enum its tag from the node's name; below the root a node's
  // name is the member's. The text takes one line.
  std::string Declare(const Node& node, const std::string& declarator, bool root) const
  {
    switch (node.descriptor)
    {
      case NODE_POINTER_OR_REFERENCE:
      {
        const PointerOrReference& pointer = node.as<PointerOrReference>();
        std::string inner = pointer.kind_is_pointer ? "*" : "&";
        if (node.const_qualified)
          inner += " const";
        if (node.const_qualified && !declarator.empty())
          inner += " ";
        inner += declarator;
        if (pointer.target &&
            (pointer.target->descriptor == NODE_ARRAY || pointer.target->descriptor == NODE_FUNCTION))
          inner = "(" + inner + ")";
        return Child(pointer.target.get(), inner);
      }
      case NODE_ARRAY:
      {
        const Array& array = node.as<Array>();
        return Child(array.element.get(), declarator + "[" + std::to_string(array.element_count) + "]");
      }
      case NODE_FUNCTION:
      {
        const Function& function = node.as<Function>();
        std::string parameters;
        if (function.parameters)
        {
          for (const auto& parameter : *function.parameters)
            parameters += (parameters.empty() ? "" : ", ") + Child(parameter.get(), "");
        }
        const std::string inner = declarator + "(" + parameters + ")";
        return function.return_type ? Child(function.return_type.get(), inner) : "void " + inner;
      }
      case NODE_BIT_FIELD:
      {
        const BitField& bit_field = node.as<BitField>();
        // A bit-field of width 0 only pads to the next unit; like gdb, no width is shown.
        const std::string width = node.size_in_bits ? " : " + std::to_string(node.size_in_bits) : "";
        return Child(bit_field.field_type.get(), declarator) + width;
      }
      case NODE_POINTER_TO_DATA_MEMBER:
      {
        const PointerToDataMember& member = node.as<PointerToDataMember>();
        const std::string owner = Child(member.owner_class.get(), "");
        return Child(member.member.get(), owner + "::*" + declarator);
      }
      default:
      {
        std::string text;
        if (node.const_qualified)
          text += "const ";
        if (node.volatile_qualified)
          text += "volatile ";
        text += Specifier(node, root);
        return declarator.empty() ? text : text + " " + declarator;
      }
    }
  }

private:
  std::string Child(const Node* child, const std::string& declarator) const
  {
    if (!child)
      return "<missing>" + (declarator.empty() ? "" : " " + declarator);
    return Declare(*child, declarator, false);
  }

  std::string Specifier(const Node& node, bool root) const
  {
    switch (node.descriptor)
    {
      case NODE_BUILT_IN:
        return KindName(node.as<BuiltIn>().builtin_class);
      case NODE_ENUM:
      {
        std::string text = "enum ";
        if (root && !node.name.empty() && node.storage_class != STORAGE_TYPEDEF)
          text += node.name + " ";
        text += "{";
        syb::s32 next = 0;
        const auto& constants = node.as<Enum>().constants;
        for (size_t i = 0; i < constants.size(); i++)
        {
          text += (i ? ", " : "") + constants[i].second;
          if (constants[i].first != next)
            text += " = " + std::to_string(constants[i].first);
          next = constants[i].first + 1;
        }
        return text + "}";
      }
      case NODE_STRUCT_OR_UNION:
        return Body(node.as<StructOrUnion>(), root && node.storage_class != STORAGE_TYPEDEF ? node.name : "");
      case NODE_TYPE_NAME:
        return TypeNameText(node.as<TypeName>());
      case NODE_ERROR:
        return "<error: " + node.as<Error>().message + ">";
      default:
        return "<unknown>";
    }
  }

  std::string TypeNameText(const TypeName& type_name) const
  {
    const syb::DataTypeSymbol* target =
      m_database ? m_database->data_type_list.find_by_handle(type_name.target_handle) : nullptr;
    if (target && target->type())
    {
      const Node& type = *target->type();
      if (type.storage_class != STORAGE_TYPEDEF && !m_cplusplus)
      {
        if (type.descriptor == NODE_STRUCT_OR_UNION)
          return (type.as<StructOrUnion>().struct_kind ? "struct " : "union ") + target->m_symbol_name;
        if (type.descriptor == NODE_ENUM)
          return "enum " + target->m_symbol_name;
      }
      return target->m_symbol_name;
    }
    if (const StabsTypeNameLink* link = type_name.stabs_link.get())
    {
      static const char* const kKeywords[] = {"struct ", "union ", "enum "};
      const syb::s32 kind = link->cross_reference_kind.value_or(-1);
      const std::string keyword = kind >= 0 && kind <= 2 && !m_cplusplus ? kKeywords[kind] : "";
      return keyword + link->type_name;
    }
    return "<unresolved>";
  }

  // gdb's layout on one line: fields, then member functions, an access label wherever the access
  // changes when any member is not public.
  std::string Body(const StructOrUnion& record, const std::string& tag) const
  {
    std::string text = record.struct_kind ? "struct" : "union";
    if (!tag.empty())
      text += " " + tag;
    for (size_t i = 0; i < record.base_classes.size(); i++)
    {
      const Node& base = *record.base_classes[i];
      text += i ? ", " : " : ";
      text += std::string(AccessLabel(base.access)) + (base.virtual_base ? " virtual " : " ") + Child(&base, "");
    }
    text += " {";

    bool labelled = false;
    if (m_cplusplus)
    {
      for (const auto* members : {&record.fields, &record.member_functions})
      {
        for (const auto& member : *members)
          labelled |= !member->vtable_pointer_field && member->access != ACCESS_PUBLIC;
      }
    }
    int section = -1;
    const auto add = [&](const Node& member, const std::string& declaration) {
      if (labelled && member.access != section)
      {
        text += std::string(" ") + AccessLabel(member.access) + ":";
        section = member.access;
      }
      text += " " + declaration + ";";
    };
    for (const auto& field : record.fields)
    {
      if (!field->vtable_pointer_field)
        add(*field, (field->storage_class == STORAGE_STATIC ? "static " : "") + Declare(*field, field->name, false));
    }
    for (const auto& member : record.member_functions)
      add(*member, MemberFunction(*member));
    return text + " }";
  }

  // A member function as a class declares it: the this-parameter left out, and a list that does
  // not end in void taking further arguments.
  std::string MemberFunction(const Node& member) const
  {
    if (member.descriptor != NODE_FUNCTION)
      return Declare(member, member.name, false);
    const Function& function = member.as<Function>();
    std::string prefix = function.modifier == 2 ? "virtual " : function.modifier == 1 ? "static " : "";
    std::vector<const Node*> parameters;
    bool const_this = false;
    if (function.parameters)
    {
      for (const auto& parameter : *function.parameters)
        parameters.push_back(parameter.get());
    }
    const bool more_arguments = !parameters.empty() && !(parameters.back()->descriptor == NODE_BUILT_IN &&
                                                         parameters.back()->as<BuiltIn>().builtin_class ==
                                                           BuiltInKind::VOID);
    if (function.modifier != 1 && !parameters.empty())
    {
      const Node* self = parameters.front();
      if (self->descriptor == NODE_POINTER_OR_REFERENCE && self->as<PointerOrReference>().target)
        const_this = self->as<PointerOrReference>().target->const_qualified;
      parameters.erase(parameters.begin());
    }
    if (!more_arguments && !parameters.empty())
      parameters.pop_back();
    std::string list;
    for (const Node* parameter : parameters)
      list += (list.empty() ? "" : ", ") + Child(parameter, "");
    if (more_arguments)
      list += list.empty() ? "..." : ", ...";
    const std::string declarator = member.name + "(" + list + ")" + (const_this ? " const" : "");
    return prefix + Child(function.return_type.get(), declarator);
  }

  const syb::SymbolDatabase* m_database;
  bool m_cplusplus;
};

bool HasClassFeatures(const Node& node)
{
  if (node.descriptor != NODE_STRUCT_OR_UNION)
    return false;
  const StructOrUnion& record = node.as<StructOrUnion>();
  if (!record.base_classes.empty() || !record.member_functions.empty())
    return true;
  for (const auto& field : record.fields)
  {
    if (field->access != ACCESS_PUBLIC || field->storage_class == STORAGE_STATIC)
      return true;
  }
  return false;
}

// The source files written in C++: by the extension of their name, or by the classes among the
// types they define.
class CplusplusFiles
{
public:
  explicit CplusplusFiles(const syb::SymbolDatabase& database)
  {
    for (const syb::SourceFileSymbol& file : database.source_file_list)
    {
      for (const std::string* name : {&file.m_symbol_name, &file.m_given_path})
      {
        for (const std::string_view extension : {".cc", ".cpp", ".cxx", ".C"})
        {
          if (name->ends_with(extension))
            m_files.insert(file.handle());
        }
      }
    }
    for (const syb::DataTypeSymbol& data_type : database.data_type_list)
    {
      if (data_type.type() && HasClassFeatures(*data_type.type()))
        m_files.insert(data_type.m_defining_files.begin(), data_type.m_defining_files.end());
    }
  }

  bool Contains(SymbolHandle file) const { return m_files.contains(file); }
  bool Defines(const syb::DataTypeSymbol& data_type) const
  {
    return !data_type.m_defining_files.empty() && Contains(data_type.m_defining_files.front());
  }

private:
  std::set<SymbolHandle> m_files;
};

std::string DeclareDataType(const syb::DataTypeSymbol& data_type, const syb::SymbolDatabase& database,
                            bool cplusplus)
{
  const Node* node = data_type.type();
  if (!node)
    return "<no type>";
  // ptype shows what a typedef stands for.
  for (int steps = 0; steps < 50 && node->descriptor == NODE_TYPE_NAME; steps++)
  {
    const syb::DataTypeSymbol* target = database.data_type_list.find_by_handle(node->as<TypeName>().target_handle);
    if (!target || !target->type())
      break;
    node = target->type();
  }
  return Printer(&database, cplusplus).Declare(*node, "", true);
}

std::string TreeText(const syb::Symbol& symbol, const std::string& declarator, const syb::SymbolDatabase& database,
                     bool cplusplus)
{
  return symbol.type() ? (TypeDeclaration(*symbol.type(), declarator, &database, cplusplus)) : "<no type>";
}

std::string Join(std::initializer_list<std::string> fields)
{
  std::string line;
  for (const std::string& field : fields)
    line += (line.empty() ? "" : " | ") + field;
  return line + "\n";
}

std::string FunctionName(const syb::SymbolDatabase& database, SymbolHandle handle)
{
  const syb::FunctionSymbol* function = database.function_list.find_by_handle(handle);
  return function ? function->m_symbol_name : "-";
}

} // namespace

std::string VariableLocationText(const syb::VariableLocation& location)
{
  if (const auto* global = std::get_if<syb::GlobalLocation>(&location))
    return "static " + std::to_string(global->location_kind);
  if (const auto* stack = std::get_if<syb::StackLocation>(&location))
    return "stack " + std::to_string(stack->stack_offset);
  const auto& reg = std::get<syb::RegisterLocation>(location);
  return "register " + std::to_string(reg.dbx_register) + (reg.by_reference ? " by reference" : "");
}

std::string TypeDeclaration(const Node& node, const std::string& declarator, const syb::SymbolDatabase* database,
                            bool cplusplus)
{
  return Printer(database, cplusplus).Declare(node, declarator, declarator.empty());
}

std::string DataTypeDeclaration(const syb::DataTypeSymbol& data_type, const syb::SymbolDatabase& database)
{
  return DeclareDataType(data_type, database, CplusplusFiles(database).Defines(data_type));
}

std::string DumpDatabase(const syb::SymbolDatabase& database)
{
  const CplusplusFiles cplusplus_files(database);
  std::string dump;
  for (const syb::SymbolSourceSymbol& source : database.symbol_source_list)
    dump += Join({"SOURCE", source.m_symbol_name});
  for (const syb::ModuleSymbol& module : database.module_list)
    dump += Join({"MODULE", module.m_symbol_name, Hex(module.m_start_address)});
  for (const syb::SectionSymbol& section : database.section_list)
    dump += Join({"SECTION", section.m_symbol_name, Hex(section.m_start_address), std::to_string(section.m_byte_size)});
  for (const syb::SourceFileSymbol& file : database.source_file_list)
  {
    std::string labels;
    for (const std::string& label : file.m_toolchain_labels)
      labels += (labels.empty() ? "" : ",") + label;
    dump += Join({"SOURCE_FILE", file.m_symbol_name, Hex(file.m_start_address), file.m_directory, file.m_given_path,
                  labels});
  }
  for (const syb::DataTypeSymbol& data_type : database.data_type_list)
  {
    const std::string declaration = DeclareDataType(data_type, database, cplusplus_files.Defines(data_type));
    dump += Join({"TYPE", data_type.m_symbol_name, declaration});
    std::string marks;
    if (data_type.m_single_file)
      marks += " single_file";
    if (data_type.m_synthesised)
      marks += " synthesised";
    const syb::s32 size = data_type.type() ? data_type.type()->known_size_bytes : -1;
    dump += Join({"TYPE_INFO", data_type.m_symbol_name, "files " + std::to_string(data_type.m_defining_files.size()),
                  "size " + std::to_string(size) + marks});
  }
  for (const syb::FunctionSymbol& function : database.function_list)
  {
    const std::string& name = function.m_symbol_name;
    const bool cplusplus = cplusplus_files.Contains(function.m_source_file_handle);
    dump += Join({"FUNCTION", name, Hex(function.m_start_address), Hex(function.m_start_address + function.m_byte_size)});
    dump += Join({"FUNCTION_INFO", name, TreeText(function, "", database, cplusplus),
                  "frame " + std::to_string(static_cast<syb::s32>(function.m_frame_size)),
                  function.m_storage_kind == STORAGE_STATIC ? "static" : "global", function.m_defining_path});
    for (const syb::LineNumberPair& line : function.m_line_table)
      dump += Join({"LINE", name, Hex(line.address), std::to_string(line.line_number)});
    for (const syb::IncludedFile& file : function.m_included_files)
      dump += Join({"INCLUDE", name, Hex(file.address), file.path});
  }
  for (const syb::ParameterVariableSymbol& parameter : database.parameter_variable_list)
  {
    const syb::VariableLocation location =
      std::visit([](const auto& place) { return syb::VariableLocation(place); }, parameter.m_variable_location);
    dump += Join({"PARAMETER", FunctionName(database, parameter.m_function_handle), parameter.m_symbol_name,
                  VariableLocationText(location), TreeText(parameter, parameter.m_symbol_name, database, false)});
  }
  for (const syb::LocalVariableSymbol& local : database.local_variable_list)
  {
    std::string location = VariableLocationText(local.m_variable_location);
    if (std::holds_alternative<syb::GlobalLocation>(local.m_variable_location))
      location = "static " + Hex(local.m_start_address);
    dump += Join({"LOCAL", FunctionName(database, local.m_function_handle), local.m_symbol_name, location,
                  "live " + Hex(local.m_live_from) + "-" + Hex(local.m_live_to),
                  TreeText(local, local.m_symbol_name, database, false)});
  }
  static const char* const kLocations[] = {"NIL",  "DATA",  "BSS",    "ABS",     "SDATA",
                                           "SBSS", "RDATA", "COMMON", "SCOMMON", "SUNDEFINED"};
  for (const syb::GlobalVariableSymbol& global : database.global_variable_list)
  {
    const bool cplusplus = cplusplus_files.Contains(global.m_source_file_handle);
    dump += Join({"VARIABLE", global.m_symbol_name, Hex(global.m_start_address), kLocations[global.m_location % 10],
                  global.m_storage_kind == STORAGE_STATIC ? "static" : "global",
                  "size " + std::to_string(global.m_byte_size),
                  TreeText(global, global.m_symbol_name, database, cplusplus)});
  }
  for (const syb::LabelSymbol& label : database.label_list)
    dump += Join({"LABEL", label.m_symbol_name, Hex(label.m_start_address)});
  return dump;
}
