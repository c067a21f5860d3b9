#pragma once

#include "syb/importer_flags.h"
#include "syb/stabs_type_number.h"
#include "syb/symbol_handles.h"
#include "syb/util.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace syb {
class SymbolDatabase;
}

// The type tree every typed symbol carries. Each node owns its children exclusively; code tells
// the kinds apart by `descriptor`.
namespace syb::ast {

enum NodeKind : u8
{
  NODE_ARRAY = 0,
  NODE_BIT_FIELD = 1,
  NODE_BUILT_IN = 2,
  NODE_ENUM = 3,
  NODE_ERROR = 4,
  NODE_FUNCTION = 5,
  NODE_POINTER_OR_REFERENCE = 6,
  NODE_POINTER_TO_DATA_MEMBER = 7,
  NODE_STRUCT_OR_UNION = 8,
  NODE_TYPE_NAME = 9,
};

enum StorageClass : u8
{
  STORAGE_NONE = 0,
  STORAGE_TYPEDEF = 1,
  STORAGE_STATIC = 3,
};

enum MemberAccess : u8
{
  ACCESS_PUBLIC = 0,
  ACCESS_PROTECTED = 1,
  ACCESS_PRIVATE = 2,
};

struct Node
{
  const NodeKind descriptor;

  u8 const_qualified : 1 = 0;
  u8 volatile_qualified : 1 = 0;
  u8 virtual_base : 1 = 0;         // a base-class entry that is virtual
  u8 vtable_pointer_field : 1 = 0; // a member that holds the vtable pointer
  u8 ctor_or_dtor : 1 = 0;
  u8 special_member : 1 = 0;
  u8 : 1;
  u8 size_blocked : 1 = 0; // the size pass is working on the node, or found no size for it

  u8 storage_class : 4 = STORAGE_NONE;
  u8 access : 2 = ACCESS_PUBLIC;

  s32 known_size_bytes = -1;
  std::string name;
  s32 relative_offset = -1; // of a member in its struct, in bytes
  s32 size_in_bits = -1;

  explicit Node(NodeKind kind)
    : descriptor(kind)
  {
  }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node() = default;

  // Keeps the node public when the importer flags say IGNORE_ACCESS.
  void set_access(MemberAccess new_access, ImporterFlags importer_flags);

  // Whether this is a type name whose STABS type number leads, in `database`, to a data type
  // whose tree matches `other`.
  bool stabs_reference_matches(const Node& other, const SymbolDatabase& database) const;

  template <typename Kind>
  Kind& as()
  {
    SYB_CHECK(descriptor == Kind::DESCRIPTOR);
    return static_cast<Kind&>(*this);
  }
  template <typename Kind>
  const Kind& as() const
  {
    SYB_CHECK(descriptor == Kind::DESCRIPTOR);
    return static_cast<const Kind&>(*this);
  }
};

struct Array : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_ARRAY;
  std::unique_ptr<Node> element;
  s32 element_count = -1;
  Array()
    : Node(DESCRIPTOR)
  {
  }
};

struct BitField : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_BIT_FIELD;
  s32 bitfield_offset = -1; // within the byte that relative_offset names
  std::unique_ptr<Node> field_type;
  BitField()
    : Node(DESCRIPTOR)
  {
  }
};

enum class BuiltInKind : u32
{
  VOID = 0,
  UINT8 = 1,
  SINT8 = 2,
  PLAIN8 = 3, // 8-bit integer of unstated sign
  BOOL8 = 4,
  UINT16 = 5,
  SINT16 = 6,
  UINT32 = 7,
  SINT32 = 8,
  FLOAT32 = 9,
  UINT64 = 10,
  SINT64 = 11,
  FLOAT64 = 12,
  UINT128 = 13,
  SINT128 = 14,
  PLAIN128 = 15, // 128-bit integer of unstated sign
  FLOAT128 = 16,
};

struct BuiltIn : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_BUILT_IN;
  BuiltInKind builtin_class = BuiltInKind::VOID;
  BuiltIn()
    : Node(DESCRIPTOR)
  {
  }
};

struct Enum : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_ENUM;
  std::vector<std::pair<s32, std::string>> constants; // in declaration order
  Enum()
    : Node(DESCRIPTOR)
  {
  }
};

struct Error : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_ERROR;
  std::string message; // why the type is missing
  Error()
    : Node(DESCRIPTOR)
  {
  }
};

struct Function : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_FUNCTION;
  std::unique_ptr<Node> return_type; // null when there is none
  std::optional<std::vector<std::unique_ptr<Node>>> parameters; // absent is not the same as empty
  s32 modifier = 0; // member-function modifier code of the STABS overload
  s32 vtable_slot = -1;
  Function()
    : Node(DESCRIPTOR)
  {
  }
};

struct PointerOrReference : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_POINTER_OR_REFERENCE;
  bool kind_is_pointer = true;
  std::unique_ptr<Node> target;
  PointerOrReference()
    : Node(DESCRIPTOR)
  {
  }
};

struct PointerToDataMember : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_POINTER_TO_DATA_MEMBER;
  std::unique_ptr<Node> owner_class;
  std::unique_ptr<Node> member;
  PointerToDataMember()
    : Node(DESCRIPTOR)
  {
  }
};

struct StructOrUnion : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_STRUCT_OR_UNION;
  bool struct_kind = true; // false for a union
  std::vector<std::unique_ptr<Node>> base_classes;
  std::vector<std::unique_ptr<Node>> fields;
  std::vector<std::unique_ptr<Node>> member_functions;
  StructOrUnion()
    : Node(DESCRIPTOR)
  {
  }

  // Points the this-parameters of the member functions at the typedef that names the struct, for
  // a struct that has no name of its own: each parameter that points at a struct shaped like this
  // one (as many bases, fields and member functions).
  void link_self_parameters_to_typedef(const std::string& typedef_name, StabsTypeNumber number,
                                       SymbolHandle file_handle);
};

enum TypeNameOrigin : u8
{
  ORIGIN_REFERENCE = 0,       // an ordinary named reference
  ORIGIN_CROSS_REFERENCE = 1, // a STABS cross reference to a struct, union or enum by name
  ORIGIN_THIS = 2,            // a reference from inside a struct to the struct itself
};

// How a type name made from STABS is resolved once all files are read.
struct StabsTypeNameLink
{
  std::string type_name;
  u32 file_handle = SymbolHandle::INVALID; // the source file whose type numbers apply
  StabsTypeNumber type_number;
  std::optional<s32> cross_reference_kind; // 0 struct, 1 union, 2 enum; cross references only
};

struct TypeName : Node
{
  static constexpr NodeKind DESCRIPTOR = NODE_TYPE_NAME;
  SymbolHandle target_handle; // of the data type named
  TypeNameOrigin origin = ORIGIN_REFERENCE;
  bool by_name_only = false; // resolved by name, not through the STABS type number
  std::unique_ptr<StabsTypeNameLink> stabs_link;
  TypeName()
    : Node(DESCRIPTOR)
  {
  }

  // The target, unless it was only found by name.
  SymbolHandle handle_unless_by_name() const;
};

// "reference", "cross_reference" or "this"; empty for any other value.
const char* type_name_origin_text(u32 origin);

// Bytes of a built-in class; 0 for VOID and anything outside the table.
s32 size_of_builtin_class(BuiltInKind builtin_class);

enum MatchVerdict : u32
{
  EQUAL = 0,
  EQUAL_CONFLICTED = 1,  // equivalent, but parts prefer different sides
  EQUAL_PREFER_LEFT = 2, // equivalent; keep the left tree
  EQUAL_PREFER_RIGHT = 3, // equivalent; the right tree is the better description
  DIFFERENT = 4,
};

// The fields a comparison can name; their labels are compare_field_label's.
enum CompareField : u32
{
  FIELD_NONE = 0,
  FIELD_DESCRIPTOR = 1,
  FIELD_STORAGE_CLASS = 2,
  FIELD_NAME = 3,
  FIELD_RELATIVE_OFFSET = 4,
  FIELD_ABSOLUTE_OFFSET = 5,
  FIELD_BITFIELD_OFFSET = 6,
  FIELD_SIZE = 7,
  FIELD_CONSTNESS = 8,
  FIELD_ARRAY_ELEMENT_COUNT = 9,
  FIELD_BUILTIN_CLASS = 10,
  FIELD_FUNCTION_RETURN_TYPE_HAS_VALUE = 11,
  FIELD_FUNCTION_PARAMETER_COUNT = 12,
  FIELD_FUNCTION_PARAMETER = 13,
  FIELD_FUNCTION_MODIFIER = 14,
  FIELD_ENUM_CONSTANT = 15,
  FIELD_BASE_CLASS_COUNT = 16,
  FIELD_FIELDS_SIZE = 17,
  FIELD_MEMBER_FUNCTION_COUNT = 18,
  FIELD_VTABLE_GLOBAL = 19,
  FIELD_TYPE_NAME = 20,
  FIELD_VARIABLE_CLASS = 21,
  FIELD_VARIABLE_TYPE = 22,
  FIELD_VARIABLE_STORAGE = 23,
  FIELD_VARIABLE_BLOCK = 24,
};

struct NodeMatch
{
  MatchVerdict verdict = EQUAL;
  u32 field = FIELD_NONE; // the first field found to differ
};

// Compares two trees field by field. `database` (may be null) lets a type name match the
// expanded type its STABS number stands for. `compare_own_fields` off compares only the kinds and
// what lies below the two roots.
NodeMatch match_nodes(const Node& lhs, const Node& rhs, const SymbolDatabase* database, bool compare_own_fields);

// Compares two children and folds the outcome into `result`; true when that is now DIFFERENT.
bool match_child_and_fold(NodeMatch& result, const Node& lhs, const Node& rhs, const SymbolDatabase* database);

// The label of a comparison field; the empty text beyond the table. The text is static.
const char* compare_field_label(u32 field);

} // namespace syb::ast
