#pragma once

// Turns link names of the pre-Itanium C++ schemes (GNU v2, Lucid, ARM, HP aCC, EDG) and GNAT Ada
// names into readable declarations, and hands names in the newer schemes (Itanium C++, Java,
// Rust, D) to libiberty. Every call works on its own state; the entries may run on several
// threads at once.
namespace syb {

// Bits of the options word.
inline constexpr int LEGACY_OPT_PARAMS = 0x1;      // print argument lists, " static", member qualifiers
inline constexpr int LEGACY_OPT_QUALIFIERS = 0x2;  // print const, volatile and __restrict in types
inline constexpr int LEGACY_OPT_JAVA = 0x4;        // Java scope, pointer and array conventions
inline constexpr int LEGACY_OPT_RETURN_LAST = 0x20; // read only by the libiberty demanglers
inline constexpr int LEGACY_OPT_NO_DEPTH_LIMIT = 0x40000;

// Style bits; a word with none of LEGACY_STYLE_MASK gets LEGACY_STYLE_AUTO.
inline constexpr int LEGACY_STYLE_AUTO = 0x100;
inline constexpr int LEGACY_STYLE_GNU = 0x200;
inline constexpr int LEGACY_STYLE_LUCID = 0x400;
inline constexpr int LEGACY_STYLE_ARM = 0x800;
inline constexpr int LEGACY_STYLE_HP = 0x1000;
inline constexpr int LEGACY_STYLE_EDG = 0x2000;
inline constexpr int LEGACY_STYLE_GNU_V3 = 0x4000;
inline constexpr int LEGACY_STYLE_JAVA = LEGACY_OPT_JAVA;
inline constexpr int LEGACY_STYLE_GNAT = 0x8000;
inline constexpr int LEGACY_STYLE_DLANG = 0x10000;
inline constexpr int LEGACY_STYLE_RUST = 0x20000;
inline constexpr int LEGACY_STYLE_MASK = 0x3ff04;
inline constexpr int LEGACY_STYLE_DEFAULT = LEGACY_STYLE_AUTO;

// Nesting of the recursive readers beyond which a name is refused (unless
// LEGACY_OPT_NO_DEPTH_LIMIT), so that a hostile name cannot exhaust the stack.
inline constexpr unsigned LEGACY_DEPTH_LIMIT = 2048;

struct LegacyDemangleStyle
{
  const char* name;
  int bits; // -1 for "none"
  const char* description;
};

inline constexpr int LEGACY_STYLE_COUNT = 12;
extern const LegacyDemangleStyle style_table[LEGACY_STYLE_COUNT];

// A new NUL-terminated text (release it with free), or null when the name is not recognised.
char* legacy_demangle(const char* mangled, int options);

// An operator name as found in a member-function list ("__pl", "op$assign_plus", "type$i") as a
// new text beginning with "operator" (release it with free), or null.
char* legacy_demangle_operator(const char* name, int options);

} // namespace syb
