#include "vemux/GS/GSVectorLevel.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

#include <immintrin.h>

#include <cstring>

// The queued GS vertices of a draw become software vertices: positions in pixels relative to
// XYOFFSET, texture coordinates in texels x 65536, colours and fog x 128. One function per
// primitive kind and texture form, chosen once per draw; each vertex is four 4-lane groups.

namespace VEMUX_ISA {

GSVertexConverter g_sw_vertex_converters[32];

namespace {

enum class TexForm
{
  None,
  Stq,         // S, T scaled, Q kept for the per-pixel divide
  StqDivided,  // S / Q, T / Q scaled: the draw needs no divide
  Uv,
};

__m128 ColourOf(const GSDrawVertex& v)
{
  uint32_t rgba;
  std::memcpy(&rgba, &v.R, sizeof(rgba));
  const __m128i c = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(rgba)));
  return _mm_cvtepi32_ps(_mm_slli_epi32(c, 7));
}

// The texture scale: 2^(16 + TW) and 2^(16 + TH), made as integers. A 4-bit exponent of 15 gives
// 2^31, which is taken as unsigned.
__m128 TextureScale(const GSDrawContext& ctx)
{
  const uint32_t sw = 0x10000u << ctx.TEX0.TW, sh = 0x10000u << ctx.TEX0.TH;
  return _mm_setr_ps(static_cast<float>(sw), static_cast<float>(sh), 1.0f, 1.0f);
}

template <bool Sprite, TexForm Form>
void Convert(const GSDrawContext& ctx, GSVertexSW* dst, const GSDrawVertex* src, int32_t count)
{
  const __m128i offset = _mm_setr_epi32(static_cast<int32_t>(ctx.XYOFFSET.OFX),
                                        static_cast<int32_t>(ctx.XYOFFSET.OFY), 0, 0);
  const __m128 scale = TextureScale(ctx);
  // The depth format class is the number of bytes the format lacks.
  const uint32_t max_z = 0xFFFFFFFFu >> (8 * g_gs_format_table[ctx.ZBUF.PSM & 63].fmt);

  for (int32_t i = 0; i < count; i++)
  {
    const GSDrawVertex& v = src[i];
    GSVertexSW& d = dst[i];

    const __m128i xy = _mm_sub_epi32(_mm_setr_epi32(v.X, v.Y, 0, 0), offset);
    __m128 p = _mm_mul_ps(_mm_cvtepi32_ps(xy), _mm_setr_ps(0.0625f, 0.0625f, 0.0f, 0.0f));

    __m128 t = _mm_setzero_ps();
    if constexpr (Form == TexForm::Stq)
    {
      t = _mm_mul_ps(_mm_setr_ps(v.S, v.T, v.Q, 0.0f), scale);
    }
    else if constexpr (Form == TexForm::StqDivided)
    {
      // A sprite divides both of its vertices by the Q of the second one: vertices pair up from
      // the start, so one whose remaining count (itself included) is even takes the next Q.
      float q = v.Q;
      if (Sprite && ((count - i) & 1) == 0)
        q = src[i + 1].Q;
      t = _mm_mul_ps(_mm_div_ps(_mm_setr_ps(v.S, v.T, q, q), _mm_setr_ps(q, q, 1.0f, 1.0f)), scale);
    }
    else if constexpr (Form == TexForm::Uv)
    {
      const __m128i uv = _mm_setr_epi32(v.U, v.V, 0, 0);
      t = _mm_mul_ps(_mm_cvtepi32_ps(uv), _mm_setr_ps(4096.0f, 4096.0f, 0.0f, 0.0f));
      t = _mm_blend_ps(t, _mm_set1_ps(v.Q), 0x4);
    }

    if constexpr (Sprite)
    {
      p = _mm_blend_ps(p,
                       _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(0, 0, static_cast<int32_t>(v.Z),
                                                                 static_cast<int32_t>(v.FOG))),
                                  _mm_setr_ps(0.0f, 0.0f, 1.0f, 128.0f)),
                       0xC);
      const uint32_t z = v.Z < max_z ? v.Z : max_z;
      _mm_store_ps(d.p, p);
      _mm_store_ps(d.t, t);
      std::memcpy(&d.t[3], &z, sizeof(z));
    }
    else
    {
      const __m128 fog = _mm_cvtepi32_ps(_mm_cvtsi32_si128(static_cast<int32_t>(v.FOG << 7)));
      t = _mm_insert_ps(t, fog, 0x30);
      _mm_store_ps(d.p, p);
      d.SetDepth(static_cast<double>(v.Z));
      _mm_store_ps(d.t, t);
    }
    _mm_store_ps(d.c, ColourOf(v));
  }
}

struct Converters
{
  GSVertexConverter untextured, stq, stq_divided, uv;
};

template <bool Sprite>
constexpr Converters kConverters = {Convert<Sprite, TexForm::None>, Convert<Sprite, TexForm::Stq>,
                                    Convert<Sprite, TexForm::StqDivided>, Convert<Sprite, TexForm::Uv>};

} // namespace

void FillVertexConverters()
{
  for (uint32_t prim_class = 0; prim_class < 4; prim_class++)
  {
    const Converters& c = prim_class == 3 ? kConverters<true> : kConverters<false>;
    for (uint32_t i = 0; i < 8; i++)
    {
      const bool tme = i & 4, fst = i & 2, divide = i & 1;
      g_sw_vertex_converters[prim_class * 8 + i] =
        !tme ? c.untextured : fst ? c.uv : divide ? c.stq_divided : c.stq;
    }
  }
}

void GSRendererSW::InitStaticTables()
{
  // AVX-512F processors run the AVX2 build, like every other per-level function.
  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: isa_avx2::FillVertexConverters(); break;
    case 1: isa_avx::FillVertexConverters(); break;
    default: isa_sse4::FillVertexConverters(); break;
  }
}

} // namespace VEMUX_ISA
