#pragma once

#include "syb/stabs_type_number.h"
#include "syb/util.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// STABS symbol strings parsed into trees of type records. Each record owns the records nested in
// it; a reference to a type by number is a bare record of its own, resolved later through the map
// that register_numbered_types fills.
namespace syb {

struct StabsType;

// Every numbered record that carries a definition, by its number. The pointers are borrowed from
// the trees, which must outlive the map.
using StabsTypeMap = std::map<StabsTypeNumber, const StabsType*>;

// A string nests at most this many types inside one another: a deeper one fails to parse, so no
// input can exhaust the stack of the reader, of the destructors or of the later passes.
inline constexpr s32 STABS_MAX_TYPE_DEPTH = 200;

// The failure of an identifier that runs into the end of its string. Compilers of the time wrote
// such strings; the caller tells this failure from the others by its text.
inline constexpr const char* STABS_TRUNCATED_MESSAGE =
  "STABS symbol truncated. This was probably caused by a GCC bug. Other symbols from the same translation unit "
  "may also be invalid.";

struct StabsType
{
  StabsTypeNumber type_number;
  std::optional<std::string> name; // a cross reference's identifier, or the name of a 'T' or 't' symbol
  bool is_top_level = false;       // the type a symbol string carries directly
  std::optional<u8> descriptor;    // absent on a bare reference to a type defined elsewhere

  explicit StabsType(StabsTypeNumber number)
    : type_number(number)
  {
  }
  StabsType(StabsTypeNumber number, u8 type_descriptor)
    : type_number(number)
    , descriptor(type_descriptor)
  {
  }
  StabsType(const StabsType&) = delete;
  StabsType& operator=(const StabsType&) = delete;
  virtual ~StabsType() = default;

  // Enters this record when it is numbered and defines a type, then the records it owns, depth
  // first. An entry already in the map for a number stays.
  virtual void register_numbered_types(StabsTypeMap& output) const;

  template <typename SubType>
  SubType& downcast()
  {
    SYB_CHECK(descriptor == SubType::DESCRIPTOR);
    return static_cast<SubType&>(*this);
  }
  template <typename SubType>
  const SubType& downcast() const
  {
    SYB_CHECK(descriptor == SubType::DESCRIPTOR);
    return static_cast<const SubType&>(*this);
  }
};

// A numbered type defined as another type. The text gives it no descriptor character.
struct StabsTypeReferenceType : StabsType
{
  static constexpr u8 DESCRIPTOR = 0xEF;
  std::unique_ptr<StabsType> aliased_type;
  explicit StabsTypeReferenceType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsArrayType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'a';
  std::unique_ptr<StabsType> index_type;
  std::unique_ptr<StabsType> element_type;
  explicit StabsArrayType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsEnumType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'e';
  std::vector<std::pair<s32, std::string>> enumerators; // (value, name) in input order
  explicit StabsEnumType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
};

struct StabsFunctionType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'f';
  std::unique_ptr<StabsType> return_type;
  explicit StabsFunctionType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsVolatileQualifierType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'B';
  std::unique_ptr<StabsType> qualified_type;
  explicit StabsVolatileQualifierType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsConstQualifierType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'k';
  std::unique_ptr<StabsType> qualified_type;
  explicit StabsConstQualifierType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

// The bounds stay text: they may be octal or beyond 64 bits, and are classified later.
struct StabsRangeType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'r';
  std::unique_ptr<StabsType> base_type;
  std::string low;
  std::string high;
  explicit StabsRangeType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

enum StabsVisibility : u8
{
  STABS_NO_VISIBILITY = 0, // none written
  STABS_PRIVATE = 1,
  STABS_PROTECTED = 2,
  STABS_PUBLIC = 3,
  STABS_PUBLIC_OPTIMIZED_OUT = 4,
};

enum StabsMemberFunctionModifier : u32
{
  MEMBER_FUNCTION_NORMAL = 0,
  MEMBER_FUNCTION_STATIC = 1,
  MEMBER_FUNCTION_VIRTUAL = 2,
};

struct StabsStructOrUnionType : StabsType
{
  struct BaseClass
  {
    bool is_virtual = false;
    StabsVisibility visibility = STABS_NO_VISIBILITY;
    s32 offset = -1; // as written
    std::unique_ptr<StabsType> type;
  };

  struct Field
  {
    std::string name; // may be empty
    StabsVisibility visibility = STABS_NO_VISIBILITY;
    std::unique_ptr<StabsType> type;
    bool is_static = false;
    s32 offset_bits = 0;
    s32 size_bits = 0;            // 0 for a static member and for a name starting with '$'
    std::string static_type_name; // a static member's link name
  };

  struct MemberFunction
  {
    std::unique_ptr<StabsType> type;
    std::unique_ptr<StabsType> virtual_type; // the type after a virtual overload's vtable index
    StabsVisibility visibility = STABS_NO_VISIBILITY;
    bool is_const = false;
    bool is_volatile = false;
    StabsMemberFunctionModifier modifier = MEMBER_FUNCTION_NORMAL;
    s32 vtable_index = -1;
  };

  struct MemberFunctionSet
  {
    std::string name;
    std::vector<MemberFunction> overloads; // in input order
  };

  s64 size = -1; // in bytes
  std::vector<BaseClass> base_classes;
  std::vector<Field> fields;
  std::vector<MemberFunctionSet> member_functions;
  std::unique_ptr<StabsType> first_base_class;

  StabsStructOrUnionType(StabsTypeNumber number, u8 type_descriptor)
    : StabsType(number, type_descriptor)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsStructType : StabsStructOrUnionType
{
  static constexpr u8 DESCRIPTOR = 's';
  explicit StabsStructType(StabsTypeNumber number)
    : StabsStructOrUnionType(number, DESCRIPTOR)
  {
  }
};

struct StabsUnionType : StabsStructOrUnionType
{
  static constexpr u8 DESCRIPTOR = 'u';
  explicit StabsUnionType(StabsTypeNumber number)
    : StabsStructOrUnionType(number, DESCRIPTOR)
  {
  }
};

enum StabsCrossReferenceKind : u32
{
  STABS_CROSS_REFERENCE_STRUCT = 0,
  STABS_CROSS_REFERENCE_UNION = 1,
  STABS_CROSS_REFERENCE_ENUM = 2,
};

// A struct, union or enum named but defined elsewhere.
struct StabsCrossReferenceType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'x';
  StabsCrossReferenceKind kind = STABS_CROSS_REFERENCE_STRUCT;
  std::string identifier;
  explicit StabsCrossReferenceType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
};

struct StabsFloatingPointBuiltInType : StabsType
{
  static constexpr u8 DESCRIPTOR = 'R';
  s32 fp_class = -1;
  s32 byte_count = -1;
  explicit StabsFloatingPointBuiltInType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
};

struct StabsMethodType : StabsType
{
  static constexpr u8 DESCRIPTOR = '#';
  std::unique_ptr<StabsType> return_type;
  std::unique_ptr<StabsType> class_type; // null when none is written
  std::vector<std::unique_ptr<StabsType>> parameter_types;
  explicit StabsMethodType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsReferenceType : StabsType
{
  static constexpr u8 DESCRIPTOR = '&';
  std::unique_ptr<StabsType> referenced_type;
  explicit StabsReferenceType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsPointerType : StabsType
{
  static constexpr u8 DESCRIPTOR = '*';
  std::unique_ptr<StabsType> pointee_type;
  explicit StabsPointerType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

// Written with '@' like the size attribute; the value 0xEE tells the two apart.
struct StabsPointerToDataMemberType : StabsType
{
  static constexpr u8 DESCRIPTOR = 0xEE;
  std::unique_ptr<StabsType> class_type;
  std::unique_ptr<StabsType> member_type;
  explicit StabsPointerToDataMemberType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsSizeTypeAttributeType : StabsType
{
  static constexpr u8 DESCRIPTOR = '@';
  s64 size_bits = -1;
  std::unique_ptr<StabsType> sized_type;
  explicit StabsSizeTypeAttributeType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
  void register_numbered_types(StabsTypeMap& output) const override;
};

struct StabsBuiltInType : StabsType
{
  static constexpr u8 DESCRIPTOR = '-';
  s64 builtin_id = -1;
  explicit StabsBuiltInType(StabsTypeNumber number)
    : StabsType(number, DESCRIPTOR)
  {
  }
};

// One symbol string: "name:" and a symbol descriptor character, then the type.
struct StabsParsedSymbol
{
  char descriptor = 0; // '_' when the string writes none
  std::string name;
  std::unique_ptr<StabsType> type;
};

// The readers take a cursor into a NUL-terminated text and advance it past what they consumed;
// where it stands after a failure is not defined. `depth` counts the types being read around the
// one asked for: a caller starts at 0, and a type nested deeper than STABS_MAX_TYPE_DEPTH fails.
Outcome<StabsParsedSymbol> read_stabs_symbol(const char*& input);
// A type, then the first base class and live range suffixes that may follow a symbol's type.
Outcome<std::unique_ptr<StabsType>> read_stabs_type_with_suffixes(const char*& input, s32 depth = 0);
Outcome<std::unique_ptr<StabsType>> read_stabs_type(const char*& input, s32 depth = 0);
// A name up to the terminator outside angle brackets, past quoted characters; the cursor stays on
// the terminator.
Outcome<std::string> read_stabs_identifier(const char*& input, char terminator);
// The text up to the terminator, on which the cursor then stays; nothing when the input ends first.
std::optional<std::string> read_text_until(const char*& input, char terminator);

// The members of a structure or union.
Outcome<std::vector<StabsStructOrUnionType::Field>> read_stabs_field_list(const char*& input, s32 depth = 0);
Outcome<std::vector<StabsStructOrUnionType::MemberFunctionSet>> read_stabs_member_functions(const char*& input,
                                                                                            s32 depth = 0);
Outcome<StabsVisibility> read_stabs_visibility(const char*& input);
// The body after the descriptor 's' or 'u', read into the record made for it.
Outcome<void> read_stabs_struct_or_union_body(const char*& input, StabsStructOrUnionType& type, s32 depth);

} // namespace syb
