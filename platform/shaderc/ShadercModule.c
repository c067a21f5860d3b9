/* The shader compiler module has no code of its own: it is Debian's shaderc with the glslang and
   SPIRV-Tools archives it needs linked in whole, so that it can be loaded at run time on its
   own. */
