#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// Seeded generator of old-style link names, written from the grammar the demangler reads: GNU v2
// functions, methods, operators, constructors and destructors, special names, qualified names,
// templates with type and value arguments, back references, function and member-function
// pointers; the ARM, HP and EDG forms; and GNAT names. Names use only letters, digits, "_", "$"
// and ".", so that c++filt reads each line as one name.
class LegacyNameGenerator
{
public:
  explicit LegacyNameGenerator(std::uint32_t seed);

  // Any C++ form: GNU v2 names and special names, and the ARM, HP and EDG forms.
  std::string cxx_name();
  // GNU v2 function, method, constructor, destructor and template function names.
  std::string gnu_v2_name();
  std::string gnat_name();
  // One to three byte edits: replace, insert, delete or cut the name short.
  std::string mutate(const std::string& name);

private:
  int pick(int n);
  bool chance(int percent);
  template <std::size_t N>
  const char* one_of(const std::array<const char*, N>& words);
  std::string identifier();
  std::string counted(const std::string& text);
  std::string class_name(int depth);
  std::string qualified_name(int depth);
  std::string gnu_template(int depth);
  std::string template_argument(int depth);
  std::string arm_template_class(int depth);
  std::string hp_template_class(int depth);
  std::string type(int depth);
  std::string argument_list(int depth, bool outermost);
  std::string gnu_function_name();
  std::string gnu_function_or_method();
  std::string gnu_special_name();
  std::string arm_name();

  std::string back_reference_index();

  std::mt19937 m_rng;
  int m_remembered = 0;      // argument types remembered so far in the name being written
  bool m_gnu_only = false;   // only GNU v2 forms, and back references that are in range
};
