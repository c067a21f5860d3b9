#include "vemux/GS/GSState.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/GSVertexRangeTracker.h"

#include <immintrin.h>

#include <utility>

// The per-draw walks of the vertex range tracker, compiled once per vector level. Everything
// here has internal linkage, so no level shares code with another.

namespace VEMUX_ISA::GSVertexRangeBuild {

namespace {

// Running bounds of one walk.
struct Fold
{
  __m128i pmin = _mm_set1_epi32(-1), pmax = _mm_setzero_si128();  // X, Y, Z, FOG as unsigned lanes
  __m128 tmin = _mm_set1_ps(3.4028234663852886e38f), tmax = _mm_set1_ps(-3.4028234663852886e38f);
  __m128 tnan = _mm_setzero_ps();                                  // all ones in a lane that saw a NaN
  __m128i cmin = _mm_set1_epi8(-1), cmax = _mm_setzero_si128();  // R, G, B, A in the low four bytes

  void Position(__m128i p)
  {
    pmin = _mm_min_epu32(pmin, p);
    pmax = _mm_max_epu32(pmax, p);
  }
  // A NaN lane is flagged and leaves its bounds alone: the minimum and maximum instructions
  // return their second operand when the first is NaN.
  void Texture(__m128 t)
  {
    tnan = _mm_or_ps(tnan, _mm_cmpunord_ps(t, t));
    tmin = _mm_min_ps(t, tmin);
    tmax = _mm_max_ps(t, tmax);
  }
  void Colour(const GSDrawVertex& v)
  {
    int32_t rgba;
    __builtin_memcpy(&rgba, &v.R, 4);
    const __m128i c = _mm_cvtsi32_si128(rgba);
    cmin = _mm_min_epu8(cmin, c);
    cmax = _mm_max_epu8(cmax, c);
  }
};

// X, Y (zero-extended), Z and FOG of the second half of a vertex.
__m128i PositionOf(const GSDrawVertex& v)
{
  const __m128i h = _mm_load_si128(reinterpret_cast<const __m128i*>(&v) + 1);  // XY, Z, UV, FOG
  const __m128i t = _mm_shuffle_epi32(h, _MM_SHUFFLE(3, 1, 0, 0));             // XY, XY, Z, FOG
  const __m128i x = _mm_and_si128(t, _mm_setr_epi32(0xFFFF, 0, -1, -1));
  const __m128i y = _mm_and_si128(_mm_srli_epi32(t, 16), _mm_setr_epi32(0, 0xFFFF, 0, 0));
  return _mm_or_si128(x, y);
}

// X and Y of one vertex with Z and FOG of another.
__m128i PositionOf(const GSDrawVertex& xy, const GSDrawVertex& zf)
{
  return _mm_blend_epi16(PositionOf(xy), PositionOf(zf), 0xF0);
}

// (S / q, T / q, q, q) with q the Q of `qv`.
__m128 PerspectiveTexture(const GSDrawVertex& st, const GSDrawVertex& qv)
{
  const __m128 q = _mm_set1_ps(qv.Q);
  const __m128 num = _mm_setr_ps(st.S, st.T, qv.Q, qv.Q);
  return _mm_div_ps(num, _mm_blend_ps(q, _mm_set1_ps(1.0f), 0xC));
}

// (U, V, U, V) as floats; the division of the first two by 16 happens once at the end.
__m128 UvTexture(const GSDrawVertex& v)
{
  const __m128i uv = _mm_cvtepu16_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(v.U | uint32_t{v.V} << 16)));
  return _mm_cvtepi32_ps(_mm_shuffle_epi32(uv, _MM_SHUFFLE(1, 0, 1, 0)));
}

template <uint32_t Tme, uint32_t Fst>
void FoldTexture(Fold& f, const GSDrawVertex& v)
{
  if constexpr (Tme && !Fst)
    f.Texture(PerspectiveTexture(v, v));
  else if constexpr (Tme)
    f.Texture(UvTexture(v));
}

template <uint32_t Class, uint32_t Iip, uint32_t Tme, uint32_t Fst, uint32_t Colour>
void Walk(Fold& f, const GSDrawVertex* vertices, const uint16_t* indices, uint32_t count)
{
  if constexpr (Class == GSPrimClass::Sprite)
  {
    for (uint32_t i = 0; i + 1 < count; i += 2)
    {
      const GSDrawVertex& a = vertices[indices[i]];
      const GSDrawVertex& b = vertices[indices[i + 1]];
      f.Position(PositionOf(a, b));
      f.Position(PositionOf(b));
      if constexpr (Tme && !Fst)
      {
        f.Texture(PerspectiveTexture(a, b));
        f.Texture(PerspectiveTexture(b, b));
      }
      else if constexpr (Tme)
      {
        f.Texture(UvTexture(a));
        f.Texture(UvTexture(b));
      }
      if constexpr (Colour)
        f.Colour(b);
    }
  }
  else
  {
    // Flat shading takes the colour of a primitive's last vertex.
    constexpr uint32_t n = Class == GSPrimClass::Point ? 1 : Class == GSPrimClass::Line ? 2 : 3;
    const uint32_t end = Class == GSPrimClass::Point ? count : count - count % n;
    for (uint32_t i = 0; i < end; i += n)
    {
      for (uint32_t k = 0; k < n; k++)
      {
        const GSDrawVertex& v = vertices[indices[i + k]];
        f.Position(PositionOf(v));
        FoldTexture<Tme, Fst>(f, v);
        if constexpr (Colour && (Iip || Class == GSPrimClass::Point))
          f.Colour(v);
      }
      if constexpr (Colour && !Iip && Class != GSPrimClass::Point)
        f.Colour(vertices[indices[i + n - 1]]);
    }
  }
}

void StoreBounds(GSVertexBounds& b, __m128i pos, __m128 tex, __m128i rgba, const GSState& gs, float tw, float th)
{
  const int32_t* offset = gs.context->xyoffset_pair;
  alignas(16) uint32_t p[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(p), pos);
  b.p[0] = static_cast<float>(static_cast<int32_t>(p[0]) - offset[0]) * 0.0625f;
  b.p[1] = static_cast<float>(static_cast<int32_t>(p[1]) - offset[1]) * 0.0625f;
  b.p[2] = static_cast<float>(p[2]);
  b.p[3] = static_cast<float>(static_cast<int32_t>(p[3]));
  _mm_store_ps(b.t, tex);
  b.t[0] *= tw;
  b.t[1] *= th;
  _mm_store_si128(reinterpret_cast<__m128i*>(b.c), _mm_cvtepu8_epi32(rgba));
}

template <uint32_t Class, uint32_t Iip, uint32_t Tme, uint32_t Fst, uint32_t Colour>
void FindMinMax(GSVertexRangeTracker& tracker, const GSDrawVertex* vertices, const uint16_t* indices, uint32_t count)
{
  Fold f;
  Walk<Class, Iip, Tme, Fst, Colour>(f, vertices, indices, count);

  const GSState& gs = *tracker.owner;
  float tw = 1.0f, th = 1.0f;
  __m128 tmin = _mm_setzero_ps(), tmax = _mm_setzero_ps();
  if constexpr (Tme)
  {
    tmin = f.tmin;
    tmax = f.tmax;
    if constexpr (Fst)
    {
      const __m128 sixteenth = _mm_setr_ps(0.0625f, 0.0625f, 1.0f, 1.0f);
      tmin = _mm_mul_ps(tmin, sixteenth);
      tmax = _mm_mul_ps(tmax, sixteenth);
    }
    else
    {
      tw = static_cast<float>(1u << gs.context->TEX0.TW);
      th = static_cast<float>(1u << gs.context->TEX0.TH);
    }
  }
  const __m128i cmin = Colour ? f.cmin : _mm_setzero_si128();
  const __m128i cmax = Colour ? f.cmax : _mm_setzero_si128();
  StoreBounds(tracker.min, f.pmin, tmin, cmin, gs, tw, th);
  StoreBounds(tracker.max, f.pmax, tmax, cmax, gs, tw, th);
  if constexpr (!Tme)
    tracker.nan = 0;
  else if constexpr (!Fst)
    tracker.nan = static_cast<uint32_t>(_mm_movemask_ps(f.tnan));
}

// The walk a slot uses: keys that give equal results share one body. IIP only matters for the
// colour of lines and triangles, FST only with a texture, and a Gouraud triangle list reads what
// a point list reads.
constexpr uint32_t BodyKey(uint32_t slot)
{
  uint32_t cls = slot & 3, iip = (slot >> 2) & 1, tme = (slot >> 3) & 1, fst = (slot >> 4) & 1;
  const uint32_t colour = (slot >> 5) & 1;
  if (!tme)
    fst = 0;
  if (cls == GSPrimClass::Sprite || !colour)
    iip = 0;
  if (cls == GSPrimClass::Triangle && ((slot >> 2) & 1))
    cls = GSPrimClass::Point;
  return colour * 32 + fst * 16 + tme * 8 + iip * 4 + cls;
}

template <uint32_t Key>
constexpr GSVertexRangeTracker::FindMinMaxFn BodyOf()
{
  return FindMinMax<Key & 3, (Key >> 2) & 1, (Key >> 3) & 1, (Key >> 4) & 1, (Key >> 5) & 1>;
}

template <size_t... Slots>
void Install(GSVertexRangeTracker& tracker, std::index_sequence<Slots...>)
{
  ((tracker.find_min_max[Slots] = BodyOf<BodyKey(Slots)>()), ...);
}

} // namespace

void InstallMinMaxFunctions(GSVertexRangeTracker& tracker)
{
  Install(tracker, std::make_index_sequence<64>());
}

} // namespace VEMUX_ISA::GSVertexRangeBuild
