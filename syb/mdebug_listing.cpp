#include "syb/mdebug_section.h"

namespace syb {

namespace {

constexpr const char* SYMBOL_KIND_NAMES[16] = {"NIL", "GLOBAL", "STATIC", "PARAM", "LOCAL", "LABEL",
                                               "PROC", "BLOCK", "END", "MEMBER", "TYPEDEF", "FILE",
                                               nullptr, nullptr, "STATICPROC", "CONSTANT"};

constexpr const char* STORAGE_NAMES[28] = {
  "NIL", "TEXT", "DATA", "BSS", "REGISTER", "ABS", "UNDEFINED", "LOCAL", "BITS", "DBX", "REG_IMAGE", "INFO",
  "USER_STRUCT", "SDATA", "SBSS", "RDATA", "VAR", "COMMON", "SCOMMON", "VAR_REGISTER", "VARIANT", "SUNDEFINED",
  "INIT", "BASED_VAR", "XDATA", "PDATA", "FINI", "NONGP"};

struct StabCodeName
{
  MdebugStabCode code;
  const char* name;
};

constexpr StabCodeName STAB_CODE_NAMES[] = {
  {N_STAB, "STAB"},   {N_GSYM, "GSYM"},     {N_FNAME, "FNAME"},   {N_FUN, "FUN"},     {N_STSYM, "STSYM"},
  {N_LCSYM, "LCSYM"}, {N_MAIN, "MAIN"},     {N_PC, "PC"},         {N_NSYMS, "NSYMS"}, {N_NOMAP, "NOMAP"},
  {N_OBJ, "OBJ"},     {N_OPT, "OPT"},       {N_RSYM, "RSYM"},     {N_M2C, "M2C"},     {N_SLINE, "SLINE"},
  {N_DSLINE, "DSLINE"}, {N_BSLINE, "BSLINE"}, {N_EFD, "EFD"},     {N_EHDECL, "EHDECL"}, {N_CATCH, "CATCH"},
  {N_SSYM, "SSYM"},   {N_SO, "SO"},         {N_LSYM, "LSYM"},     {N_BINCL, "BINCL"}, {N_SOL, "SOL"},
  {N_PSYM, "PSYM"},   {N_EINCL, "EINCL"},   {N_ENTRY, "ENTRY"},   {N_LBRAC, "LBRAC"}, {N_EXCL, "EXCL"},
  {N_SCOPE, "SCOPE"}, {N_RBRAC, "RBRAC"},   {N_BCOMM, "BCOMM"},   {N_ECOMM, "ECOMM"}, {N_ECOML, "ECOML"},
  {N_NBTEXT, "NBTEXT"}, {N_NBDATA, "NBDATA"}, {N_NBBSS, "NBBSS"}, {N_NBSTS, "NBSTS"}, {N_NBLCS, "NBLCS"},
  {N_LENG, "LENG"}};

void print_procedure(FILE* out, const MdebugProcedureRecord& procedure)
{
  constexpr const char* INDENT = "                    ";
  std::fprintf(out, "%sAddress                       0x%08x\n", INDENT, procedure.address);
  std::fprintf(out, "%sSymbol Index                  %d\n", INDENT, procedure.symbol_index);
  std::fprintf(out, "%sLine Number Entry Index       %d\n", INDENT, procedure.line_number_entry_index);
  std::fprintf(out, "%sSaved Register Mask           0x%08x\n", INDENT, procedure.saved_register_mask);
  std::fprintf(out, "%sSaved Register Offset         %d\n", INDENT, procedure.saved_register_offset);
  std::fprintf(out, "%sOptimization Entry Index      %d\n", INDENT, procedure.optimization_entry_index);
  std::fprintf(out, "%sSaved Float Register Mask     0x%08x\n", INDENT, procedure.saved_float_register_mask);
  std::fprintf(out, "%sSaved Float Register Offset   %d\n", INDENT, procedure.saved_float_register_offset);
  std::fprintf(out, "%sFrame Size                    %d\n", INDENT, procedure.frame_size);
  std::fprintf(out, "%sFrame Pointer Register        %hd\n", INDENT, procedure.frame_pointer_register);
  std::fprintf(out, "%sReturn PC Register            %hd\n", INDENT, procedure.return_pc_register);
  std::fprintf(out, "%sLine Number Low               %d\n", INDENT, procedure.line_number_low);
  std::fprintf(out, "%sLine Number High              %d\n", INDENT, procedure.line_number_high);
  std::fprintf(out, "%sLine Number Offset            %d\n", INDENT, procedure.line_number_offset);
}

} // namespace

const char* symbol_kind_name(u32 kind)
{
  return kind < 16 ? SYMBOL_KIND_NAMES[kind] : nullptr;
}

const char* storage_name(u32 storage)
{
  return storage < 28 ? STORAGE_NAMES[storage] : nullptr;
}

const char* stab_code_name(u32 code)
{
  for (const StabCodeName& entry : STAB_CODE_NAMES)
  {
    if (entry.code == code)
      return entry.name;
  }
  return nullptr;
}

void MdebugSectionReader::print_header(FILE* out) const
{
  SYB_CHECK(m_ready);
  const MdebugHeader& h = *m_header;
  std::fprintf(out, "Symbolic Header, magic = %hx, vstamp = %hx:\n", h.magic, h.version_stamp);
  std::fprintf(out, "\n");
  std::fprintf(out, "                              Offset              Size (Bytes)        Count\n");
  std::fprintf(out, "                              ------              ------------        -----\n");
  // Sizes are products taken in 32 bits.
  const auto size = [](s32 count, u32 entry_size) { return static_cast<u32>(count) * entry_size; };
  std::fprintf(out, "  Line Numbers                0x%-8x          0x%-8x          %-8d\n", h.line_numbers_offset,
               h.line_number_bytes, h.line_number_count);
  std::fprintf(out, "  Dense Numbers               0x%-8x          0x%-8x          %-8d\n", h.dense_numbers_offset,
               size(h.dense_numbers_count, 8), h.dense_numbers_count);
  std::fprintf(out, "  Procedure Descriptors       0x%-8x          0x%-8x          %-8d\n",
               h.procedure_descriptors_offset, size(h.procedure_descriptor_count, 52), h.procedure_descriptor_count);
  std::fprintf(out, "  Local Symbols               0x%-8x          0x%-8x          %-8d\n", h.local_symbols_offset,
               size(h.local_symbol_count, 12), h.local_symbol_count);
  std::fprintf(out, "  Optimization Symbols        0x%-8x          -                   %-8d\n",
               h.optimization_symbols_offset, h.optimization_symbols_count);
  std::fprintf(out, "  Auxiliary Symbols           0x%-8x          0x%-8x          %-8d\n",
               h.auxiliary_symbols_offset, size(h.auxiliary_symbol_count, 4), h.auxiliary_symbol_count);
  std::fprintf(out, "  Local Strings               0x%-8x          0x%-8x          -\n", h.local_strings_offset,
               h.local_strings_size);
  std::fprintf(out, "  External Strings            0x%-8x          0x%-8x          -\n", h.external_strings_offset,
               h.external_strings_size);
  std::fprintf(out, "  File Descriptors            0x%-8x          0x%-8x          %-8d\n", h.file_descriptors_offset,
               size(h.file_descriptor_count, 72), h.file_descriptor_count);
  std::fprintf(out, "  Relative File Descriptors   0x%-8x          0x%-8x          %-8d\n",
               h.relative_file_descriptors_offset, size(h.relative_file_descriptor_count, 4),
               h.relative_file_descriptor_count);
  std::fprintf(out, "  External Symbols            0x%-8x          0x%-8x          %-8d\n", h.external_symbols_offset,
               size(h.external_symbols_count, 16), h.external_symbols_count);
}

Outcome<void> MdebugSectionReader::print_symbols(FILE* out, bool print_locals, bool print_procedures,
                                                 bool print_externals) const
{
  if (print_locals || print_procedures)
  {
    for (s32 i = 0; i < count_files(); i++)
    {
      Outcome<MdebugFileEntry> file = read_file(i);
      if (!file.success())
        return Outcome<void>(std::move(file));
      std::fprintf(out, "FILE %s:\n", file->recorded_path.c_str());
      for (const MdebugSymbolEntry& symbol : file->symbols)
      {
        if (print_procedures && !print_locals && !symbol.procedure)
          continue;
        print_symbol_line(out, symbol);
        if (print_procedures && symbol.procedure)
          print_procedure(out, *symbol.procedure);
      }
    }
  }
  if (print_externals)
  {
    std::fprintf(out, "EXTERNAL SYMBOLS:\n");
    Outcome<std::vector<MdebugSymbolEntry>> externals = read_externals();
    if (!externals.success())
      return Outcome<void>(std::move(externals));
    for (const MdebugSymbolEntry& symbol : *externals)
      print_symbol_line(out, symbol);
  }
  return {};
}

void print_symbol_line(FILE* out, const MdebugSymbolEntry& entry)
{
  std::fprintf(out, "    %8x ", entry.value);
  if (const char* kind = symbol_kind_name(entry.kind))
    std::fprintf(out, "%-11s ", kind);
  else
    std::fprintf(out, "ST(%7u) ", entry.kind);
  if (const char* storage = storage_name(entry.storage))
    std::fprintf(out, "%-4s ", storage);
  else
    std::fprintf(out, "SC(%4u) ", entry.storage);
  const char* stab_code = entry.is_stabs() ? stab_code_name(entry.stab_code()) : nullptr;
  if (stab_code)
    std::fprintf(out, "%-8s ", stab_code);
  else
    std::fprintf(out, "SI(%4u) ", entry.index);
  std::fprintf(out, "%s\n", entry.text);
}

} // namespace syb
