#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include "common/Assertions.h"
#include "common/DynamicLibrary.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/PerfTimer.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCompileActivity.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderIncludes.h"

#include <fmt/format.h>
#include <shaderc/shaderc.h>

#include <cstdlib>
#include <cstring>

// The shader compiler is loaded on the first compile and stays loaded for the process.
namespace {

DynamicLibraryHandle s_shaderc_library;
shaderc_compiler_t s_shaderc_compiler = nullptr;
uint32_t s_bad_shader_count = 0;
bool s_unload_registered = false;

#define SHADERC_FUNCTIONS(X)                                                                                           \
  X(shaderc_compiler_initialize)                                                                                       \
  X(shaderc_compiler_release)                                                                                          \
  X(shaderc_compile_options_initialize)                                                                                \
  X(shaderc_compile_options_release)                                                                                   \
  X(shaderc_compile_options_set_source_language)                                                                       \
  X(shaderc_compile_options_set_generate_debug_info)                                                                   \
  X(shaderc_compile_options_set_optimization_level)                                                                    \
  X(shaderc_compile_options_set_target_env)                                                                            \
  X(shaderc_compile_options_set_include_callbacks)                                                                     \
  X(shaderc_compile_into_spv)                                                                                          \
  X(shaderc_result_release)                                                                                            \
  X(shaderc_result_get_length)                                                                                         \
  X(shaderc_result_get_num_warnings)                                                                                   \
  X(shaderc_result_get_bytes)                                                                                          \
  X(shaderc_result_get_error_message)                                                                                  \
  X(shaderc_result_get_compilation_status)

#define DECLARE_POINTER(name) decltype(&::name) p_##name = nullptr;
SHADERC_FUNCTIONS(DECLARE_POINTER)
#undef DECLARE_POINTER

void ClearPointers()
{
#define CLEAR_POINTER(name) p_##name = nullptr;
  SHADERC_FUNCTIONS(CLEAR_POINTER)
#undef CLEAR_POINTER
}

bool LoadShaderc()
{
  if (s_shaderc_compiler)
    return true;

  Error error;
  const std::string name = DynamicLibraryHandle::VersionedFileName("shaderc_shared", -1, -1);
  if (!s_shaderc_library.Load(name.c_str(), &error))
  {
    Logger::FormatAndWrite(1, 12, "Failed to load shaderc: {}", error.description);
    return false;
  }

#define LOAD_POINTER(name)                                                                                             \
  p_##name = reinterpret_cast<decltype(p_##name)>(s_shaderc_library.FindSymbol(#name));                                \
  if (!p_##name)                                                                                                       \
  {                                                                                                                    \
    Logger::FormatAndWrite(1, 12, "Failed to find function {}", #name);                                                \
    VKShaderCache::UnloadShaderc();                                                                                    \
    return false;                                                                                                      \
  }
  SHADERC_FUNCTIONS(LOAD_POINTER)
#undef LOAD_POINTER

  s_shaderc_compiler = p_shaderc_compiler_initialize();
  if (!s_shaderc_compiler)
  {
    Logger::WriteText(1, 12, "shaderc_compiler_initialize() failed");
    VKShaderCache::UnloadShaderc();
    return false;
  }

  if (!s_unload_registered)
  {
    s_unload_registered = true;
    std::atexit(&VKShaderCache::UnloadShaderc);
  }
  return true;
}

const char* CompilationStatusName(shaderc_compilation_status status)
{
  switch (status)
  {
    case shaderc_compilation_status_invalid_stage: return "invalid_stage";
    case shaderc_compilation_status_compilation_error: return "compilation_error";
    case shaderc_compilation_status_internal_error: return "internal_error";
    case shaderc_compilation_status_null_result_object: return "null_result_object";
    case shaderc_compilation_status_invalid_assembly: return "invalid_assembly";
    case shaderc_compilation_status_validation_error: return "validation_error";
    case shaderc_compilation_status_transformation_error: return "transformation_error";
    case shaderc_compilation_status_configuration_error: return "configuration_error";
    default: return "unknown_error";
  }
}

// An include result with the name and text it points at. A failed include has no name, and its
// text is the message the compiler reports.
struct IncludeResult
{
  shaderc_include_result result;
  std::string name;
  std::string content;
};

shaderc_include_result* ResolveInclude(void* /*user_data*/, const char* requested, int /*type*/,
                                       const char* requesting, size_t /*depth*/)
{
  auto* include = new IncludeResult();
  const std::string path = VKShaderIncludes::Resolve(requesting, requested);
  std::optional<std::string> text;
  if (!path.empty())
    text = VKShaderIncludes::Read(path);
  if (text)
  {
    include->name = path;
    include->content = std::move(*text);
  }
  else
  {
    include->content = path.empty() ? fmt::format("{} lies outside the shaders folder", requested)
                                    : fmt::format("cannot read shaders/{}", path);
  }
  include->result = {include->name.data(), include->name.size(), include->content.data(), include->content.size(),
                     include};
  return &include->result;
}

void ReleaseInclude(void* /*user_data*/, shaderc_include_result* result)
{
  delete static_cast<IncludeResult*>(result->user_data);
}

// Keeps the source and the compiler's messages of a failed compile in the Logs folder.
void DumpBadShader(std::string_view source, std::string_view errors)
{
  s_bad_shader_count++;
  const std::string path = Path::Join(EmuFolders::Logs, fmt::format("vemux_bad_shader_{}.txt", s_bad_shader_count));
  const FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "wb", nullptr);
  if (!file)
    return;
  static constexpr std::string_view kErrorsHeading = "\n\n**** ERRORS ****\n";
  std::fwrite(source.data(), 1, source.size(), file.get());
  std::fwrite(kErrorsHeading.data(), 1, kErrorsHeading.size(), file.get());
  std::fwrite(errors.data(), 1, errors.size(), file.get());
}

} // namespace

void VKShaderCache::UnloadShaderc()
{
  if (s_shaderc_compiler && p_shaderc_compiler_release)
    p_shaderc_compiler_release(s_shaderc_compiler);
  s_shaderc_compiler = nullptr;
  ClearPointers();
  s_shaderc_library.Unload();
}

std::optional<VKShaderCache::SPIRVCode> VKShaderCache::CompileShaderToSPV(uint32_t kind, std::string_view source,
                                                                          bool debug)
{
  if (!LoadShaderc())
    return std::nullopt;

  const PerfTimer timer;
  const uint64_t start_ticks = PerfTimer::ReadTicks();
  const shaderc_compile_options_t options = p_shaderc_compile_options_initialize();
  if (!options)
  {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "shaderc_compile_options_initialize() failed");
    return std::nullopt;
  }

  p_shaderc_compile_options_set_source_language(options, shaderc_source_language_glsl);
  p_shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, 0);
  // The compiler turns the include directive on by itself; these callbacks read the files it names.
  p_shaderc_compile_options_set_include_callbacks(options, &ResolveInclude, &ReleaseInclude, nullptr);
  // This compiler's debug-information switch takes the options alone: calling it turns debug
  // information on, so it is called only for a debug compile.
  if (debug)
    p_shaderc_compile_options_set_generate_debug_info(options);
  p_shaderc_compile_options_set_optimization_level(
    options, debug ? shaderc_optimization_level_zero : shaderc_optimization_level_performance);

  const std::string text(source);
  const shaderc_compilation_result_t result =
    p_shaderc_compile_into_spv(s_shaderc_compiler, text.c_str(), text.size(), static_cast<shaderc_shader_kind>(kind),
                               VKShaderIncludes::kSourceName, "main", options);
  const shaderc_compilation_status status =
    result ? p_shaderc_result_get_compilation_status(result) : shaderc_compilation_status_null_result_object;

  std::optional<SPIRVCode> code;
  if (status == shaderc_compilation_status_success)
  {
    if (p_shaderc_result_get_num_warnings(result) != 0)
      Logger::FormatAndWrite(2, 16, "Shader compiled with warnings:\n{}", p_shaderc_result_get_error_message(result));
    const size_t length = p_shaderc_result_get_length(result);
    code.emplace(length / sizeof(uint32_t));
    std::memcpy(code->data(), p_shaderc_result_get_bytes(result), code->size() * sizeof(uint32_t));
  }
  else
  {
    const char* message = result ? p_shaderc_result_get_error_message(result) : "null result object";
    Logger::FormatAndWrite(1, 12, "Failed to compile shader to SPIR-V: {}\n{}", CompilationStatusName(status),
                           message);
    DumpBadShader(source, message);
  }

  if (result)
    p_shaderc_result_release(result);
  p_shaderc_compile_options_release(options);
  RecordShaderCompileActivity(static_cast<uint64_t>(timer.ElapsedNanoseconds()), start_ticks);
  return code;
}
