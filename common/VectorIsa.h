#pragma once

// Declares the same functions once per vector level. Code compiled per level defines them
// inside `namespace VEMUX_ISA { ... }`; callers pick a level's namespace explicitly or through
// the run-time dispatcher.
#define VEMUX_DECLARE_PER_ISA(...)   \
  namespace isa_sse4 { __VA_ARGS__ } \
  namespace isa_avx { __VA_ARGS__ }  \
  namespace isa_avx2 { __VA_ARGS__ }
