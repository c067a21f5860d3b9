# Every third-party library the system uses, under one naming scheme: dep::<name>.
# Debian 12 packages are found in the system; newer packages and Dear ImGui come from the private
# prefix that scripts/setup-deps.sh unpacks.
find_package(PkgConfig REQUIRED)

set(VEMUX_DEPS_PREFIX "$ENV{VEMUX_DEPS_PREFIX}" CACHE PATH "Prefix unpacked by scripts/setup-deps.sh")
if(NOT VEMUX_DEPS_PREFIX)
  set(VEMUX_DEPS_PREFIX "$ENV{HOME}/.cache/vemux-deps/prefix" CACHE PATH "" FORCE)
endif()
get_filename_component(VEMUX_DEPS_PREFIX_REAL "${VEMUX_DEPS_PREFIX}" REALPATH)
if(NOT EXISTS "${VEMUX_DEPS_PREFIX_REAL}/.complete")
  message(FATAL_ERROR "Dependency prefix ${VEMUX_DEPS_PREFIX} is missing: run scripts/setup-deps.sh as root")
endif()
set(VEMUX_DEPS_USR "${VEMUX_DEPS_PREFIX_REAL}/usr")
set(VEMUX_DEPS_LIBDIR "${VEMUX_DEPS_USR}/lib/x86_64-linux-gnu")

function(vemux_dep name)
  add_library(dep::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(dep::${name} INTERFACE ${ARGN})
endfunction()

# Debian 12 packages.
find_package(ZLIB REQUIRED)
find_package(zstd CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(FastFloat CONFIG REQUIRED)
find_package(kissfft CONFIG REQUIRED COMPONENTS SHARED)
find_package(yaml-cpp CONFIG REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
find_package(VulkanHeaders CONFIG REQUIRED)
pkg_check_modules(VEMUX_PC REQUIRED IMPORTED_TARGET GLOBAL liblz4)
pkg_check_modules(VEMUX_CPUINFO REQUIRED IMPORTED_TARGET GLOBAL libcpuinfo)
pkg_check_modules(VEMUX_WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp libwebpdemux libwebpmux)
pkg_check_modules(VEMUX_SOUNDTOUCH REQUIRED IMPORTED_TARGET GLOBAL soundtouch)

vemux_dep(zlib ZLIB::ZLIB)
vemux_dep(zstd zstd::libzstd_shared)
vemux_dep(lz4 PkgConfig::VEMUX_PC)
vemux_dep(png PNG::PNG)
vemux_dep(jpeg JPEG::JPEG)
vemux_dep(webp PkgConfig::VEMUX_WEBP)
vemux_dep(freetype Freetype::Freetype)
vemux_dep(yaml yaml-cpp)
vemux_dep(fmt fmt::fmt)
vemux_dep(cpuinfo PkgConfig::VEMUX_CPUINFO)
vemux_dep(soundtouch PkgConfig::VEMUX_SOUNDTOUCH)
vemux_dep(fast_float FastFloat::fast_float)
vemux_dep(lzma LibLZMA::LibLZMA)
vemux_dep(kissfft kissfft::kissfft-float)
vemux_dep(curl CURL::libcurl)
vemux_dep(threads Threads::Threads ${CMAKE_DL_LIBS})
# The Vulkan loader is loaded at run time and reached through function pointers of the Vulkan
# functions' own names, so only the headers are used, without the functions' prototypes.
vemux_dep(vulkan_headers Vulkan::Headers)
target_compile_definitions(dep::vulkan_headers INTERFACE VK_NO_PROTOTYPES)

# SimpleIni is header-only; its UTF conversion header is not shipped, so conversion stays off.
vemux_dep(simpleini)
# Debian compiles the template bodies only under SI_IMPLEMENTATION; use it header-only.
target_compile_definitions(dep::simpleini INTERFACE SI_NO_CONVERSION=1 SI_IMPLEMENTATION=1)

# xxHash is used header-only (XXH_INLINE_ALL), so each vector level compiles its own copy.
find_path(VEMUX_XXHASH_INCLUDE xxhash.h REQUIRED)
vemux_dep(xxhash)
target_include_directories(dep::xxhash SYSTEM INTERFACE ${VEMUX_XXHASH_INCLUDE})

# libiberty has neither pkg-config nor CMake files.
find_library(VEMUX_IBERTY_LIB iberty REQUIRED)
vemux_dep(iberty ${VEMUX_IBERTY_LIB})
target_include_directories(dep::iberty SYSTEM INTERFACE /usr/include/libiberty)
target_compile_definitions(dep::iberty INTERFACE HAVE_DECL_BASENAME=1)

# The LZMA SDK ships as C sources (package lzma-dev); compile the coder parts in.
add_library(vemux_lzma_sdk STATIC
  /usr/include/lzma/LzmaDec.c /usr/include/lzma/LzmaEnc.c /usr/include/lzma/LzFind.c)
target_include_directories(vemux_lzma_sdk SYSTEM PUBLIC /usr/include/lzma)
target_compile_definitions(vemux_lzma_sdk PUBLIC _7ZIP_ST)
vemux_dep(lzma_sdk vemux_lzma_sdk)

# Newer Debian packages from the private prefix.
function(vemux_prefix_library name lib)
  find_library(VEMUX_${name}_LIB NAMES ${lib} PATHS "${VEMUX_DEPS_LIBDIR}" NO_DEFAULT_PATH REQUIRED)
  vemux_dep(${name} ${VEMUX_${name}_LIB} ${ARGN})
  target_include_directories(dep::${name} SYSTEM INTERFACE "${VEMUX_DEPS_USR}/include")
endfunction()
vemux_prefix_library(chdr chdr)
target_include_directories(dep::chdr SYSTEM INTERFACE "${VEMUX_DEPS_USR}/include/libchdr")
vemux_prefix_library(zip zip)
vemux_prefix_library(rcheevos rcheevoslib.a m)
target_include_directories(dep::rcheevos SYSTEM INTERFACE "${VEMUX_DEPS_USR}/include/rcheevos")
vemux_prefix_library(plutovg libplutovg.a m)
target_include_directories(dep::plutovg SYSTEM INTERFACE "${VEMUX_DEPS_USR}/include/plutovg")
vemux_prefix_library(plutosvg libplutosvg.a dep::plutovg dep::freetype)
target_include_directories(dep::plutosvg SYSTEM INTERFACE "${VEMUX_DEPS_USR}/include/plutosvg")
target_compile_definitions(dep::plutosvg INTERFACE PLUTOSVG_HAS_FREETYPE)
vemux_dep(vma)
target_include_directories(dep::vma SYSTEM INTERFACE "${VEMUX_DEPS_USR}/include")

# Dear ImGui from its source package, with the FreeType font loader.
set(VEMUX_IMGUI_DIR "${VEMUX_DEPS_PREFIX_REAL}/src/imgui")
add_library(vemux_imgui STATIC
  ${VEMUX_IMGUI_DIR}/imgui.cpp ${VEMUX_IMGUI_DIR}/imgui_draw.cpp ${VEMUX_IMGUI_DIR}/imgui_tables.cpp
  ${VEMUX_IMGUI_DIR}/imgui_widgets.cpp ${VEMUX_IMGUI_DIR}/misc/freetype/imgui_freetype.cpp)
target_include_directories(vemux_imgui SYSTEM PUBLIC ${VEMUX_IMGUI_DIR} ${VEMUX_IMGUI_DIR}/misc/freetype)
# Code points above U+FFFF (colour glyphs, exclusion ranges up to U+10FFFF) need 32-bit characters.
target_compile_definitions(vemux_imgui PUBLIC IMGUI_ENABLE_FREETYPE IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_USE_WCHAR32)
target_link_libraries(vemux_imgui PUBLIC dep::freetype)
vemux_unity_build(vemux_imgui)
# Every frame lays out and draws its text glyph by glyph: optimised even in the builds whose own
# level is lower.
set_source_files_properties(${VEMUX_IMGUI_DIR}/imgui_draw.cpp PROPERTIES COMPILE_OPTIONS ${VEMUX_ALWAYS_OPTIMISED})
vemux_dep(imgui vemux_imgui)

# The UI fonts that scripts/setup-deps.sh copies into the dependency cache.
get_filename_component(VEMUX_DEPS_DIR_REAL "${VEMUX_DEPS_PREFIX}" DIRECTORY)
set(VEMUX_FONTS_DIR "${VEMUX_DEPS_DIR_REAL}/fonts" CACHE PATH "UI fonts copied by scripts/setup-deps.sh")
