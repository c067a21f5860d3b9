#include "syb/legacy_demangler/readers.h"

#include <cstdio>
#include <cstring>

// GNU special names: destructors, virtual tables, static data members, thunks and type
// information.
namespace syb::legacy_demangler {

namespace {

const char* find_marker(const char* p)
{
  return std::strpbrk(p, "$.");
}

bool is_anonymous_namespace(const char* p)
{
  return std::strncmp(p, "_GLOBAL_", 8) == 0 && is_marker(p[8]) && p[9] == 'N' && p[10] == p[8];
}

// "_vt$" and "__vt_": the pieces of the class name joined by markers.
bool read_virtual_table(DemangleState& state, const char*& cursor, DemangleText& output)
{
  const char* p = cursor;
  while (*p != '\0')
  {
    switch (*p)
    {
      case 'Q':
      case 'K':
        if (!read_qualified_name(state, p, output, false, true))
          return false;
        break;
      case 't':
        if (!read_template(state, p, output, nullptr, true, true))
          return false;
        break;
      default:
        if (is_digit(*p))
        {
          const int n = read_count(p);
          if (n == -1)
            return false;
          if (count_fits(p, n))
          {
            text_append_bytes(output, p, static_cast<std::size_t>(n));
            p += n;
          }
        }
        else
        {
          const char* marker = find_marker(p);
          const std::size_t n = marker ? static_cast<std::size_t>(marker - p) : std::strlen(p);
          text_append_bytes(output, p, n);
          p += n;
        }
        break;
    }
    const char* marker = find_marker(p);
    if (marker != nullptr && marker != p)
      return false;
    if (marker == p)
    {
      p++;
      text_append(output, scope_separator(state));
    }
  }
  text_append(output, " virtual table");
  cursor = p;
  return true;
}

// "_", a class name, the marker and the member's name. The marker is the first one in the name,
// which must follow the class name directly.
bool read_static_member(DemangleState& state, const char*& cursor, DemangleText& output)
{
  const char* marker = find_marker(cursor);
  const char* p = cursor + 1;
  if (*p == 'Q')
  {
    if (!read_qualified_name(state, p, output, false, true))
      return false;
  }
  else if (*p == 't')
  {
    if (!read_template(state, p, output, nullptr, true, true))
      return false;
  }
  else
  {
    const int n = read_count(p);
    if (!count_fits(p, n))
      return false;
    if (n > 10 && is_anonymous_namespace(p))
    {
      text_append(output, "{anonymous}");
      p += n;
      marker = find_marker(p);
    }
    else
    {
      text_append_bytes(output, p, static_cast<std::size_t>(n));
      p += n;
    }
  }
  if (p != marker)
    return false;
  p++;
  text_append(output, scope_separator(state));
  text_append(output, p);
  cursor = p + std::strlen(p);
  return true;
}

bool read_thunk(DemangleState& state, const char*& cursor, DemangleText& output)
{
  const char* p = cursor + 8;
  const int delta = read_count(p);
  if (delta == -1 || *p != '_')
    return false;
  p++;
  const OwnedText function(demangle_legacy_name(state, p));
  if (!function)
    return false;
  char prefix[64];
  std::snprintf(prefix, sizeof(prefix), "virtual function thunk (delta:%d) for ", -delta);
  text_append(output, prefix);
  text_append(output, function.get());
  cursor = p + std::strlen(p);
  return true;
}

bool read_type_info(DemangleState& state, const char*& cursor, DemangleText& output)
{
  const bool is_node = cursor[3] == 'i';
  const char* p = cursor + 4;
  bool ok;
  if (*p == 'Q' || *p == 'K')
    ok = read_qualified_name(state, p, output, false, true);
  else if (*p == 't')
    ok = read_template(state, p, output, nullptr, true, true);
  else
  {
    DemangleText type;
    ok = read_type(state, p, type) != TYPE_NONE;
    text_append_text(output, type);
  }
  if (!ok || *p != '\0')
    return false;
  text_append(output, is_node ? " type_info node" : " type_info function");
  cursor = p;
  return true;
}

} // namespace

bool read_gnu_special_name(DemangleState& state, const char*& cursor, DemangleText& output)
{
  const char* p = cursor;
  if (p[0] == '_' && is_marker(p[1]) && p[2] == '_')
  {
    cursor += 3;
    state.dtor_pending++;
    return true;
  }
  if (std::strncmp(p, "__vt_", 5) == 0 || (std::strncmp(p, "_vt", 3) == 0 && is_marker(p[3])))
  {
    const char* pieces = p + (p[1] == '_' ? 5 : 4);
    if (!read_virtual_table(state, pieces, output))
      return false;
    cursor = pieces;
    return true;
  }
  if (p[0] == '_' && (is_digit(p[1]) || p[1] == 'Q' || p[1] == 't') && find_marker(p) != nullptr)
    return read_static_member(state, cursor, output);
  if (std::strncmp(p, "__thunk_", 8) == 0)
    return read_thunk(state, cursor, output);
  if (std::strncmp(p, "__t", 3) == 0 && (p[3] == 'i' || p[3] == 'f'))
    return read_type_info(state, cursor, output);
  return false;
}

} // namespace syb::legacy_demangler
