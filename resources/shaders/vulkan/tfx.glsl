// The hardware draw of the Vulkan back end: the GS vertex transform with the expansion of points,
// lines, sprites and edge-antialiased primitives into quads, and the GS pixel pipeline (texture
// fetch, palettes and filtering, colour functions, fog, alpha test with its fail modes,
// destination-alpha test, blending in the shader and with the device blender, colour clipping,
// dithering, frame masks, 16- and 24-bit frame formats, shader depth test and rasterizer-ordered
// targets).
//
// Selector macros: VERTEX_SHADER or FRAGMENT_SHADER; from the device header
// DISABLE_TEXTURE_BARRIER (the target is read from a copy) or HAS_FEEDBACK_LOOP_LAYOUT (the target
// is sampled in its own pass; otherwise it is an input attachment); the vertex key VS_TME, VS_FST,
// VS_IIP, VS_ZELT_SNAP, VS_POINT_SIZE, VS_EXPAND, VS_PROVOKING_VERTEX_LAST; the pixel key PS_FST,
// PS_WMS, PS_WMT, PS_ADJS, PS_ADJT, PS_AEM_FMT, PS_PAL_FMT, PS_DST_FMT, PS_DEPTH_FMT,
// PS_CHANNEL_FETCH, PS_URBAN_CHAOS_HLE, PS_TALES_OF_ABYSS_HLE, PS_AEM, PS_TFX, PS_TCC, PS_ATST,
// PS_AFAIL, PS_FOG, PS_BLEND_HW, PS_A_MASKED, PS_FBA, PS_LTF, PS_SPRITE_COV, PS_AUTOMATIC_LOD,
// PS_MANUAL_LOD, PS_COLCLIP, PS_DATE, PS_TCOFFSETHACK, PS_REGION_RECT, PS_BLEND_A, PS_BLEND_B,
// PS_BLEND_C, PS_BLEND_D, PS_BLEND_MIX, PS_ROUND_INV, PS_FIXED_ONE_A, PS_IIP, PS_SHUFFLE,
// PS_SHUFFLE_SAME, PS_PROCESS_BA, PS_PROCESS_RG, PS_SHUFFLE_ACROSS, PS_READ16_SRC, PS_WRITE_RG,
// PS_FBMASK, PS_COLCLIP_HW, PS_RTA_CORRECTION, PS_RTA_SRC_CORRECTION, PS_DITHER, PS_DITHER_ADJUST,
// PS_ZCLAMP, PS_ZFLOOR, PS_PABE, PS_SCANMSK, PS_TEX_IS_FB, PS_NO_COLOR, PS_NO_COLOR1, PS_ZTST,
// PS_AA1, PS_ABE, PS_ANISOTROPIC_FILTERING, PS_ROV_COLOR, PS_ROV_DEPTH.
//
// Units: colours are GS values 0..255 held in floats (alpha 128 is 1.0); a GS depth Z (32-bit
// unsigned) is the depth Z / 2^32. Positions: a GS pixel coordinate lands on the centre of the
// target pixel, so the GS's sample points are the device's.

#ifdef VERTEX_SHADER
#ifndef VS_TME
#define VS_TME 0
#endif
#ifndef VS_FST
#define VS_FST 0
#endif
#ifndef VS_IIP
#define VS_IIP 0
#endif
#ifndef VS_ZELT_SNAP
#define VS_ZELT_SNAP 0
#endif
#ifndef VS_POINT_SIZE
#define VS_POINT_SIZE 0
#endif
#ifndef VS_EXPAND
#define VS_EXPAND 0
#endif
#ifndef VS_PROVOKING_VERTEX_LAST
#define VS_PROVOKING_VERTEX_LAST 0
#endif

#define EXPAND_NONE 0
#define EXPAND_POINT 1
#define EXPAND_LINE 2
#define EXPAND_SPRITE 3
#define EXPAND_LINE_AA1 4
#define EXPAND_TRIANGLE_AA1 5

layout(std140, set = 0, binding = 0) uniform VertexConstants
{
  vec2 VertexScale;
  vec2 VertexOffset;
  vec2 TextureScale;
  vec2 TextureOffset;
  vec2 PointSize; // one GS pixel in clip units for expansions; half the target size when snapping
  uint MaxDepth;
  float LineAA1Width; // negative: the draw's sprites are snapped to whole target pixels
};

layout(location = 0) out vec4 v_t;   // s, t, q
layout(location = 1) out vec4 v_c;   // colour 0..255
layout(location = 2) out float v_f;  // fog 0..1
layout(location = 3) out float v_cov; // edge coverage of antialiased primitives

// One GS vertex as the queue holds it.
struct GSVertex
{
  vec2 st;
  uvec4 c;
  float q;
  uvec2 xy;
  uint z;
  uvec2 uv;
  float f;
};

#if VS_EXPAND == EXPAND_NONE

layout(location = 0) in vec2 a_st;
layout(location = 1) in uvec4 a_c;
layout(location = 2) in float a_q;
layout(location = 3) in uvec2 a_xy;
layout(location = 4) in uint a_z;
layout(location = 5) in uvec2 a_uv;
layout(location = 6) in vec4 a_f;

GSVertex InputVertex()
{
  return GSVertex(a_st, a_c, a_q, a_xy, a_z, a_uv, a_f.x);
}

#else

struct RawVertex
{
  vec2 st;
  uint rgba;
  float q;
  uint xy;
  uint z;
  uint uv;
  uint fog;
};

layout(std430, set = 0, binding = 2) readonly buffer VertexBuffer
{
  RawVertex vertex_buffer[];
};

layout(push_constant) uniform VertexPushConstants
{
  uint BaseVertex;
  uint BaseIndex;
};

GSVertex LoadVertex(uint index)
{
  RawVertex r = vertex_buffer[BaseVertex + index];
  uvec4 c = uvec4(r.rgba & 0xFFu, (r.rgba >> 8) & 0xFFu, (r.rgba >> 16) & 0xFFu, r.rgba >> 24);
  return GSVertex(r.st, c, r.q, uvec2(r.xy & 0xFFFFu, r.xy >> 16), r.z, uvec2(r.uv & 0xFFFFu, r.uv >> 16),
                  float(r.fog & 0xFFu) / 255.0);
}

#if VS_EXPAND == EXPAND_TRIANGLE_AA1
layout(std430, set = 0, binding = 3) readonly buffer ExpandIndexBuffer
{
  uint index_buffer[];
};

uint LoadIndex(uint i)
{
  uint word = index_buffer[i >> 1];
  return (i & 1u) != 0u ? (word >> 16) : (word & 0xFFFFu);
}
#endif

#endif

vec2 ClipPosition(vec2 xy)
{
  vec2 p = xy * VertexScale - VertexOffset;
#if VS_ZELT_SNAP
  // Snapped sprites put their edges on whole target pixels: on the first pixel whose centre the
  // edge reaches, as the rasterizer decides coverage, so coverage stays the GS's and texels are
  // sampled at pixel centres. Positions arrive half a pixel on, where the GS samples; the
  // allowance keeps float error on an exact pixel from moving an edge.
  if (LineAA1Width < 0.0)
    p = ceil((p + 1.0) * PointSize - 0.5 - 1.0 / 64.0) / PointSize - 1.0;
#endif
  return p;
}

float DepthOf(uint z)
{
  return float(min(z, MaxDepth)) * exp2(-32.0);
}

void Emit(GSVertex v, vec2 position, float coverage)
{
  gl_Position = vec4(position, DepthOf(v.z), 1.0);
#if VS_POINT_SIZE
  gl_PointSize = PointSize.x;
#endif
#if VS_TME
#if VS_FST
  v_t = vec4(vec2(v.uv) * TextureScale + TextureOffset, 1.0, 0.0);
#else
  v_t = vec4(v.st + TextureOffset, v.q, 0.0);
#endif
#else
  v_t = vec4(0.0);
#endif
  v_c = vec4(v.c);
  v_f = v.f;
  v_cov = coverage;
}

void main()
{
#if VS_EXPAND == EXPAND_NONE
  GSVertex v = InputVertex();
  Emit(v, ClipPosition(vec2(v.xy)), 1.0);

#elif VS_EXPAND == EXPAND_POINT
  // Each point covers one GS pixel: a quad from its position to one pixel right and down.
  uint corner = uint(gl_VertexIndex) & 3u;
  GSVertex v = LoadVertex(uint(gl_VertexIndex) >> 2);
  vec2 p = ClipPosition(vec2(v.xy)) + vec2(corner & 1u, corner >> 1) * PointSize;
  Emit(v, p, 1.0);

#elif VS_EXPAND == EXPAND_SPRITE
  // A sprite is two opposite corners; the quad takes x and u from one, y and v from the other, and
  // everything else from the second.
  uint corner = uint(gl_VertexIndex) & 3u;
  uint sprite = uint(gl_VertexIndex) >> 2;
  GSVertex v0 = LoadVertex(sprite * 2u);
  GSVertex v1 = LoadVertex(sprite * 2u + 1u);
  GSVertex v = v1;
  bool right = (corner & 1u) != 0u;
  bool bottom = (corner & 2u) != 0u;
  v.xy = uvec2(right ? v1.xy.x : v0.xy.x, bottom ? v1.xy.y : v0.xy.y);
  v.uv = uvec2(right ? v1.uv.x : v0.uv.x, bottom ? v1.uv.y : v0.uv.y);
  v.st = vec2(right ? v1.st.x : v0.st.x, bottom ? v1.st.y : v0.st.y);
  Emit(v, ClipPosition(vec2(v.xy)), 1.0);

#elif VS_EXPAND == EXPAND_LINE || VS_EXPAND == EXPAND_LINE_AA1
  // Index 4v + c: corners 0 and 1 belong to a line's first end point, whose other end is the next
  // vertex of the queue; corners 2 and 3 to its second, whose other end is the one before.
  uint corner = uint(gl_VertexIndex) & 3u;
  uint index = uint(gl_VertexIndex) >> 2;
  GSVertex v = LoadVertex(index);
  GSVertex other = LoadVertex(corner < 2u ? index + 1u : max(index, 1u) - 1u);
  vec2 p = ClipPosition(vec2(v.xy));
  vec2 q = ClipPosition(vec2(other.xy));
  vec2 d = (q - p) / PointSize;
  float side = (corner & 1u) != 0u ? 0.5 : -0.5;
#if VS_EXPAND == EXPAND_LINE
  // One pixel across the minor axis, as a line that lights one pixel per major step.
  vec2 offset = abs(d.x) >= abs(d.y) ? vec2(0.0, side) : vec2(side, 0.0);
  Emit(v, p + offset * PointSize, 1.0);
#else
  vec2 n = length(d) > 0.0 ? normalize(vec2(-d.y, d.x)) : vec2(0.0, 1.0);
  Emit(v, p + n * (2.0 * side * LineAA1Width) * PointSize, side < 0.0 ? 0.0 : 1.0);
#endif

#elif VS_EXPAND == EXPAND_TRIANGLE_AA1
  // Thirteen triangles per triangle: the triangle itself, then for each edge a fringe of one pixel
  // outside it (two triangles) whose coverage falls from 1 at the edge to 0, and two empty ones.
  uint vertex = uint(gl_VertexIndex) % 39u;
  uint triangle = uint(gl_VertexIndex) / 39u;
  uint part = vertex / 3u;
  uint corner = vertex % 3u;
  uint first = BaseIndex + triangle * 3u;
  GSVertex t0 = LoadVertex(LoadIndex(first));
  GSVertex t1 = LoadVertex(LoadIndex(first + 1u));
  GSVertex t2 = LoadVertex(LoadIndex(first + 2u));
  GSVertex provoking = VS_PROVOKING_VERTEX_LAST != 0 ? t2 : t0;
  if (part == 0u)
  {
    GSVertex v = corner == 0u ? t0 : corner == 1u ? t1 : t2;
#if !VS_IIP
    v.c = provoking.c;
#endif
    Emit(v, ClipPosition(vec2(v.xy)), 1.0);
  }
  else
  {
    uint edge = (part - 1u) >> 2;
    uint piece = (part - 1u) & 3u;
    GSVertex a = edge == 0u ? t0 : edge == 1u ? t1 : t2;
    GSVertex b = edge == 0u ? t1 : edge == 1u ? t2 : t0;
    GSVertex c = edge == 0u ? t2 : edge == 1u ? t0 : t1;
    vec2 pa = ClipPosition(vec2(a.xy));
    vec2 pb = ClipPosition(vec2(b.xy));
    vec2 pc = ClipPosition(vec2(c.xy));
    vec2 d = (pb - pa) / PointSize;
    vec2 n = length(d) > 0.0 ? normalize(vec2(-d.y, d.x)) : vec2(0.0);
    // Outward: away from the third corner.
    if (dot(n, (pc - pa) / PointSize) > 0.0)
      n = -n;
    vec2 out_offset = n * PointSize;
    // Corners of the fringe quad (a, b, a out, b out) as two triangles; pieces 2 and 3 are empty.
    uint quad_corner = piece == 0u ? corner : corner + 1u;
    bool use_b = quad_corner == 1u || quad_corner == 3u;
    bool outside = quad_corner >= 2u;
    GSVertex v = use_b ? b : a;
#if !VS_IIP
    v.c = provoking.c;
#endif
    vec2 p = (use_b ? pb : pa) + (outside ? out_offset : vec2(0.0));
    if (piece >= 2u)
      p = pa;
    Emit(v, p, outside ? 0.0 : 1.0);
  }
#endif
}

#endif

#ifdef FRAGMENT_SHADER
#ifndef PS_FST
#define PS_FST 0
#endif
#ifndef PS_WMS
#define PS_WMS 0
#endif
#ifndef PS_WMT
#define PS_WMT 0
#endif
#ifndef PS_ADJS
#define PS_ADJS 0
#endif
#ifndef PS_ADJT
#define PS_ADJT 0
#endif
#ifndef PS_AEM_FMT
#define PS_AEM_FMT 0
#endif
#ifndef PS_PAL_FMT
#define PS_PAL_FMT 0
#endif
#ifndef PS_DST_FMT
#define PS_DST_FMT 0
#endif
#ifndef PS_DEPTH_FMT
#define PS_DEPTH_FMT 0
#endif
#ifndef PS_CHANNEL_FETCH
#define PS_CHANNEL_FETCH 0
#endif
#ifndef PS_URBAN_CHAOS_HLE
#define PS_URBAN_CHAOS_HLE 0
#endif
#ifndef PS_TALES_OF_ABYSS_HLE
#define PS_TALES_OF_ABYSS_HLE 0
#endif
#ifndef PS_AEM
#define PS_AEM 0
#endif
#ifndef PS_TFX
#define PS_TFX 4
#endif
#ifndef PS_TCC
#define PS_TCC 0
#endif
#ifndef PS_ATST
#define PS_ATST 0
#endif
#ifndef PS_AFAIL
#define PS_AFAIL 0
#endif
#ifndef PS_FOG
#define PS_FOG 0
#endif
#ifndef PS_BLEND_HW
#define PS_BLEND_HW 0
#endif
#ifndef PS_A_MASKED
#define PS_A_MASKED 0
#endif
#ifndef PS_FBA
#define PS_FBA 0
#endif
#ifndef PS_LTF
#define PS_LTF 0
#endif
#ifndef PS_SPRITE_COV
#define PS_SPRITE_COV 0
#endif
#ifndef PS_AUTOMATIC_LOD
#define PS_AUTOMATIC_LOD 0
#endif
#ifndef PS_MANUAL_LOD
#define PS_MANUAL_LOD 0
#endif
#ifndef PS_COLCLIP
#define PS_COLCLIP 0
#endif
#ifndef PS_DATE
#define PS_DATE 0
#endif
#ifndef PS_TCOFFSETHACK
#define PS_TCOFFSETHACK 0
#endif
#ifndef PS_REGION_RECT
#define PS_REGION_RECT 0
#endif
#ifndef PS_BLEND_A
#define PS_BLEND_A 0
#endif
#ifndef PS_BLEND_B
#define PS_BLEND_B 0
#endif
#ifndef PS_BLEND_C
#define PS_BLEND_C 0
#endif
#ifndef PS_BLEND_D
#define PS_BLEND_D 0
#endif
#ifndef PS_BLEND_MIX
#define PS_BLEND_MIX 0
#endif
#ifndef PS_ROUND_INV
#define PS_ROUND_INV 0
#endif
#ifndef PS_FIXED_ONE_A
#define PS_FIXED_ONE_A 0
#endif
#ifndef PS_IIP
#define PS_IIP 0
#endif
#ifndef PS_SHUFFLE
#define PS_SHUFFLE 0
#endif
#ifndef PS_SHUFFLE_SAME
#define PS_SHUFFLE_SAME 0
#endif
#ifndef PS_PROCESS_BA
#define PS_PROCESS_BA 0
#endif
#ifndef PS_PROCESS_RG
#define PS_PROCESS_RG 0
#endif
#ifndef PS_SHUFFLE_ACROSS
#define PS_SHUFFLE_ACROSS 0
#endif
#ifndef PS_READ16_SRC
#define PS_READ16_SRC 0
#endif
// A shuffle that writes the red-green half of each 32-bit pixel: the eight-column move to the
// left, and under the destination-alpha test the channel shuffles that write red or green.
#ifndef PS_WRITE_RG
#define PS_WRITE_RG 0
#endif
// A shuffle across halves that reads neither half, only writes one (PROCESS_RG or PROCESS_BA 2):
// 16-bit pixels moved eight columns sideways, each into the other half of its own 32-bit pixel.
// The bytes move as they are, without the texture function or TEXA.
#define SHUFFLE_MOVE (PS_SHUFFLE && PS_SHUFFLE_ACROSS && (PS_PROCESS_RG & 1) == 0 && (PS_PROCESS_BA & 1) == 0)
#ifndef PS_FBMASK
#define PS_FBMASK 0
#endif
#ifndef PS_COLCLIP_HW
#define PS_COLCLIP_HW 0
#endif
#ifndef PS_RTA_CORRECTION
#define PS_RTA_CORRECTION 0
#endif
#ifndef PS_RTA_SRC_CORRECTION
#define PS_RTA_SRC_CORRECTION 0
#endif
#ifndef PS_DITHER
#define PS_DITHER 0
#endif
#ifndef PS_DITHER_ADJUST
#define PS_DITHER_ADJUST 0
#endif
#ifndef PS_ZCLAMP
#define PS_ZCLAMP 0
#endif
#ifndef PS_ZFLOOR
#define PS_ZFLOOR 0
#endif
#ifndef PS_PABE
#define PS_PABE 0
#endif
#ifndef PS_SCANMSK
#define PS_SCANMSK 0
#endif
#ifndef PS_TEX_IS_FB
#define PS_TEX_IS_FB 0
#endif
#ifndef PS_NO_COLOR
#define PS_NO_COLOR 0
#endif
#ifndef PS_NO_COLOR1
#define PS_NO_COLOR1 0
#endif
#ifndef PS_ZTST
#define PS_ZTST 0
#endif
#ifndef PS_AA1
#define PS_AA1 0
#endif
#ifndef PS_ABE
#define PS_ABE 0
#endif
#ifndef PS_ANISOTROPIC_FILTERING
#define PS_ANISOTROPIC_FILTERING 0
#endif
#ifndef PS_ROV_COLOR
#define PS_ROV_COLOR 0
#endif
#ifndef PS_ROV_DEPTH
#define PS_ROV_DEPTH 0
#endif

// Texture functions, alpha tests, fail modes, blend selectors and destination-alpha modes.
#define TFX_MODULATE 0
#define TFX_DECAL 1
#define TFX_HIGHLIGHT 2
#define TFX_HIGHLIGHT2 3
#define TFX_NONE 4
#define ATST_LEQUAL 1
#define ATST_GEQUAL 2
#define ATST_EQUAL 3
#define ATST_NOTEQUAL 4
#define AFAIL_KEEP 0
#define AFAIL_FB_ONLY 1
#define AFAIL_ZB_ONLY 2
#define AFAIL_RGB_ONLY 3
#define AFAIL_RGB_ONLY_DSB 4
#define AFAIL_RGB_ONLY_SW_Z 5
#define BLEND_CS 0
#define BLEND_CD 1
#define BLEND_ZERO 2
#define BLEND_AS 0
#define BLEND_AD 1
#define BLEND_AF 2

// The primitive-number set-up passes (date 1 and 2) write only the primitive number.
#define DATE_SETUP (PS_DATE == 1 || PS_DATE == 2)

// What the shader reads of the targets.
#define NEEDS_RT_FOR_BLEND ((PS_BLEND_A | PS_BLEND_B | PS_BLEND_D) != 0 && (((PS_BLEND_A | PS_BLEND_B | PS_BLEND_C | PS_BLEND_D) & 1) != 0)) || \
  (PS_A_MASKED && (PS_BLEND_C & 1) != 0)
#define NEEDS_RT (!DATE_SETUP && (PS_FBMASK || PS_ROV_COLOR || PS_TEX_IS_FB || PS_DATE >= 5 || PS_AFAIL == AFAIL_ZB_ONLY || \
  PS_AFAIL == AFAIL_RGB_ONLY || PS_AFAIL == AFAIL_RGB_ONLY_SW_Z || NEEDS_RT_FOR_BLEND))
#define NEEDS_DEPTH (!DATE_SETUP && (PS_ZTST == 2 || PS_ZTST == 3 || PS_AFAIL == AFAIL_FB_ONLY || \
  PS_AFAIL == AFAIL_RGB_ONLY_SW_Z || PS_AA1 == 3))
#define NEEDS_TEX (PS_TFX != TFX_NONE && !PS_TEX_IS_FB)
#define ROV_ORDERED (PS_ROV_COLOR || PS_ROV_DEPTH)

layout(std140, set = 0, binding = 1) uniform PixelConstants
{
  vec3 FogColor;
  float AREF;
  vec4 WH;             // GS texture size, scaled source size
  vec2 TA;             // TEXA TA0 and TA1 / 255
  float MaxDepth;      // the largest depth of the Z format / 2^32
  float Af;            // FIX / 128
  ivec4 FbMask;        // the bits of each channel the frame keeps
  vec4 HalfTexel;
  vec4 MinMax;         // region clamp bounds (normalised), or region repeat mask and fix (texels)
  vec4 LODParams;      // K, 2^L, first and last level
  vec4 STRange;
  ivec4 ChannelShuffle;
  vec2 ChannelShuffleOffset;
  vec2 TCOffsetHack;
  vec2 STScale;        // GS texture coordinates to the bound texture's
  vec2 Padding0;
  vec4 DitherMatrix[4]; // rows of the GS dither matrix, -4..3
  vec4 ScaleFactor;    // 1/16 of the texture scale, 1 / target scale, target scale
  float LineCovScale;
  float SpriteCovBias;
  vec2 Padding1;
};

layout(location = 0) in vec4 v_t;
#if PS_IIP
layout(location = 1) in vec4 v_c;
#else
layout(location = 1) flat in vec4 v_c;
#endif
layout(location = 2) in float v_f;
layout(location = 3) in float v_cov;

layout(set = 1, binding = 0) uniform sampler2D Texture;
layout(set = 1, binding = 1) uniform texture2D Palette;
#if defined(DISABLE_TEXTURE_BARRIER) || defined(HAS_FEEDBACK_LOOP_LAYOUT)
layout(set = 1, binding = 2) uniform texture2D TargetColor;
layout(set = 1, binding = 4) uniform texture2D TargetDepth;
#else
layout(input_attachment_index = 0, set = 1, binding = 2) uniform subpassInput TargetColor;
layout(input_attachment_index = 1, set = 1, binding = 4) uniform subpassInput TargetDepth;
#endif
layout(set = 1, binding = 3) uniform texture2D PrimIDImage;
#if PS_ROV_COLOR
layout(set = 1, binding = 5, rgba8) uniform coherent image2D RovColor;
#endif
#if PS_ROV_DEPTH
layout(set = 1, binding = 6, r32f) uniform coherent image2D RovDepth;
#endif
#if ROV_ORDERED
layout(pixel_interlock_ordered) in;
#endif

#if DATE_SETUP
layout(location = 0) out vec4 o_col0;
#elif !PS_NO_COLOR && !PS_ROV_COLOR
layout(location = 0, index = 0) out vec4 o_col0;
#if !PS_NO_COLOR1
layout(location = 0, index = 1) out vec4 o_col1;
#endif
#endif

ivec2 PixelPosition()
{
  return ivec2(gl_FragCoord.xy);
}

// The frame's colour at this pixel, in GS units.
#if NEEDS_RT
vec4 ReadTarget()
{
#if PS_ROV_COLOR
  vec4 v = imageLoad(RovColor, PixelPosition());
#elif defined(DISABLE_TEXTURE_BARRIER) || defined(HAS_FEEDBACK_LOOP_LAYOUT)
  vec4 v = texelFetch(TargetColor, PixelPosition(), 0);
#else
  vec4 v = subpassLoad(TargetColor);
#endif
#if PS_COLCLIP_HW
  vec3 rgb = round(v.rgb * 65535.0);
#else
  vec3 rgb = round(v.rgb * 255.0);
#endif
#if PS_RTA_CORRECTION
  float a = round(v.a * 128.0);
#else
  float a = round(v.a * 255.0);
#endif
  return vec4(rgb, a);
}
#endif

// A channel fetch through a palette looks the fetched byte up; without one it is the colour.
#define PALETTE_CHANNEL_FETCH ((PS_CHANNEL_FETCH >= 1 && PS_CHANNEL_FETCH <= 4) || PS_CHANNEL_FETCH == 6)

#if PS_PAL_FMT != 0 && PALETTE_CHANNEL_FETCH
// The palette entry of the byte a channel fetch reads from a pixel of the target (channels
// 0..255): one channel, or green and blue bits combined by the shuffle's masks and shifts.
vec4 PaletteOfChannel(vec4 pixel)
{
  ivec4 c = ivec4(pixel);
#if PS_CHANNEL_FETCH == 1
  int index = c.r;
#elif PS_CHANNEL_FETCH == 2
  int index = c.g;
#elif PS_CHANNEL_FETCH == 3
  int index = c.b;
#elif PS_CHANNEL_FETCH == 4
  int index = c.a;
#else
  int index = (((c.g & ChannelShuffle.x) >> ChannelShuffle.y) | ((c.b & ChannelShuffle.z) << ChannelShuffle.w)) & 0xFF;
#endif
  return round(texelFetch(Palette, ivec2(index, 0), 0) * 255.0);
}
#endif

// The frame's depth at this pixel.
#if NEEDS_DEPTH || PS_ROV_DEPTH
float ReadDepth()
{
#if PS_ROV_DEPTH
  return imageLoad(RovDepth, PixelPosition()).r;
#elif defined(DISABLE_TEXTURE_BARRIER) || defined(HAS_FEEDBACK_LOOP_LAYOUT)
  return texelFetch(TargetDepth, PixelPosition(), 0).r;
#else
  return subpassLoad(TargetDepth).r;
#endif
}
#endif

// ---- Texture fetch ---------------------------------------------------------------------------

#if NEEDS_TEX

// Texture coordinates normalised to the GS texture.
vec2 TextureCoordinates()
{
#if PS_FST
  vec2 st = v_t.xy;
#else
  vec2 st = v_t.xy / v_t.z;
#endif
#if PS_TCOFFSETHACK
  st += TCOffsetHack;
#endif
#if PS_ADJS
  st.x = (st.x - STRange.x) * STRange.z;
#endif
#if PS_ADJT
  st.y = (st.y - STRange.y) * STRange.w;
#endif
  return st;
}

// The GS samples the texel its exact coordinate falls in; interpolation on the device can land a
// hair below a texel edge, so point sampling moves up by far less than the GS's 1/16 texel step.
const float TexelEdgeNudge = 1.0 / 1024.0;

// The region wrap modes work on GS texels; the plain modes are the sampler's, except for a view
// placed in its target, where the sampler would repeat over the whole target. A region rectangle
// clamps every fetched texel (as the GS clamps each texel it filters), region clamps included.
vec2 ApplyRegionWrap(vec2 st)
{
#if PS_WMS == 2 && !PS_REGION_RECT
  st.x = clamp(st.x, MinMax.x, MinMax.z);
#elif PS_WMS == 3
  st.x = (float((int(floor(st.x * WH.x + TexelEdgeNudge)) & int(MinMax.x)) | int(MinMax.z)) + 0.5) / WH.x;
#elif PS_WMS == 0 && PS_REGION_RECT
  st.x = fract(st.x);
#endif
#if PS_WMT == 2 && !PS_REGION_RECT
  st.y = clamp(st.y, MinMax.y, MinMax.w);
#elif PS_WMT == 3
  st.y = (float((int(floor(st.y * WH.y + TexelEdgeNudge)) & int(MinMax.y)) | int(MinMax.w)) + 0.5) / WH.y;
#elif PS_WMT == 0 && PS_REGION_RECT
  st.y = fract(st.y);
#endif
  return st;
}

float SampleLOD()
{
#if PS_MANUAL_LOD
  // The GS level: K + log2(1 / Q) x 2^L, within the levels the texture has.
  float lod = LODParams.x + log2(1.0 / abs(v_t.z)) * LODParams.y;
  return clamp(lod, LODParams.z, LODParams.w);
#else
  return 0.0;
#endif
}

// One texel as the sampler gives it at bound-texture coordinates, 0..1.
vec4 SampleRaw(vec2 tc)
{
#if PS_AUTOMATIC_LOD || PS_ANISOTROPIC_FILTERING
  return texture(Texture, tc);
#else
  return textureLod(Texture, tc, SampleLOD());
#endif
}

// A texel of a depth texture as the colour its depth format stores.
vec4 DepthToColor(float depth)
{
  uint z = uint(min(depth * 4294967296.0, 4294967040.0));
#if PS_DEPTH_FMT == 2
  // 16-bit depth as RGB5A1.
  return vec4(float((z << 3) & 0xF8u), float((z >> 2) & 0xF8u), float((z >> 7) & 0xF8u), (z & 0x8000u) != 0u ? 128.0 : 0.0);
#else
  return vec4(float(z & 0xFFu), float((z >> 8) & 0xFFu), float((z >> 16) & 0xFFu), float(z >> 24));
#endif
}

// The GS texel value (0..255) of one texel, palette and alpha expansion applied.
vec4 FetchTexel(vec2 tc)
{
  vec4 raw = SampleRaw(tc);
#if PS_DEPTH_FMT == 1 || PS_DEPTH_FMT == 2
  vec4 t = DepthToColor(raw.r);
#elif PS_PAL_FMT != 0 && PALETTE_CHANNEL_FETCH
  // The 8-bit texels are one byte of each pixel of the 32-bit target: that byte is the index.
  vec4 pixel = round(raw * 255.0);
#if PS_RTA_SRC_CORRECTION
  pixel.a = round(raw.a * 128.0);
#endif
  vec4 t = PaletteOfChannel(pixel);
#elif PS_PAL_FMT != 0
  // Indexed textures hold the index in alpha.
  uint index = uint(round(raw.a * 255.0));
#if PS_PAL_FMT == 1
  index &= 0x0Fu;
#elif PS_PAL_FMT == 2
  index >>= 4;
#endif
  vec4 t = round(texelFetch(Palette, ivec2(int(index), 0), 0) * 255.0);
#else
  vec4 t = round(raw * 255.0);
#endif
#if PS_RTA_SRC_CORRECTION && !(PS_PAL_FMT != 0 && PALETTE_CHANNEL_FETCH)
  t.a = round(raw.a * 128.0);
#endif
#if PS_AEM_FMT == 1
  // 24-bit texels take TA0 as alpha; with AEM black is transparent.
  t.a = (PS_AEM != 0 && all(equal(t.rgb, vec3(0.0)))) ? 0.0 : round(TA.x * 255.0);
#elif PS_AEM_FMT == 2
  // 16-bit texels take TA1 or TA0 by their alpha bit; with AEM black without the bit is transparent.
  bool abit = t.a >= 128.0;
  t.a = abit ? round(TA.y * 255.0) : ((PS_AEM != 0 && all(equal(t.rgb, vec3(0.0)))) ? 0.0 : round(TA.x * 255.0));
#endif
  return t;
}

// The sampler coordinates of the centre of a texel of the bound texture; a region rectangle keeps
// the texel inside the region of the target the texture is a view of.
vec2 TexelCentre(vec2 texel, vec2 size)
{
#if PS_REGION_RECT
  texel = clamp(texel, STRange.xy, STRange.zw);
#endif
  return (texel + 0.5) / size;
}

vec4 SampleTexture()
{
  vec2 st = TextureCoordinates();
#if PS_MANUAL_LOD
  // Texel centres of the level the sampler picks.
  vec2 size = vec2(textureSize(Texture, int(floor(SampleLOD() + 0.5))));
#else
  vec2 size = vec2(textureSize(Texture, 0));
#endif
  // A texture placed inside the bound texture starts ChannelShuffleOffset texels into it.
  vec2 tc = ApplyRegionWrap(st) * STScale + ChannelShuffleOffset / size;
#if PS_LTF
  // Bilinear filtering of expanded texels; the sampler only wraps.
  vec2 texel = tc * size - 0.5;
  vec2 base = floor(texel);
  vec2 f = texel - base;
#if PS_SPRITE_COV
  f = clamp((f - SpriteCovBias) / max(1.0 - 2.0 * SpriteCovBias, 1.0 / 64.0), 0.0, 1.0);
#endif
  vec4 c00 = FetchTexel(TexelCentre(base, size));
  vec4 c10 = FetchTexel(TexelCentre(base + vec2(1.0, 0.0), size));
  vec4 c01 = FetchTexel(TexelCentre(base + vec2(0.0, 1.0), size));
  vec4 c11 = FetchTexel(TexelCentre(base + vec2(1.0, 1.0), size));
  // The GS weighs with the top four bits of each fraction and drops what each mix leaves below
  // a whole step: a + floor((b - a) x f / 16), across, then down. Fractions a hair below a
  // sixteenth move up, by less than the nearest a stretched texture's fraction comes to one.
  vec2 w = floor(f * 16.0 + 1.0 / 1024.0);
  vec4 top = c00 + floor((c10 - c00) * w.x / 16.0);
  vec4 bottom = c01 + floor((c11 - c01) * w.x / 16.0);
  return top + floor((bottom - top) * w.y / 16.0);
#elif PS_REGION_RECT
  return FetchTexel(TexelCentre(floor(tc * size + TexelEdgeNudge), size));
#else
  return FetchTexel(tc + TexelEdgeNudge / size);
#endif
}

#endif

#if PS_SHUFFLE && !PS_READ16_SRC && !PS_SHUFFLE_SAME
// The high byte of the 16-bit pixel (lo, hi) with its alpha bit as the GS expands and writes it.
float ShuffleAlphaBit(float lo, float hi)
{
  uint l = uint(lo), h = uint(hi);
  uint a = uint(round(((h & 0x80u) != 0u ? TA.y : TA.x) * 255.0));
  if (PS_AEM != 0 && (h & 0x80u) == 0u && (l | (h & 0x7Fu)) == 0u)
    a = 0u;
  return float((h & 0x7Fu) | (a & 0x80u));
}
#endif

// The texture colour of the draw, or of the channels a channel fetch or shuffle reads.
vec4 TextureColor()
{
#if PS_TEX_IS_FB && NEEDS_RT
  vec4 t = ReadTarget();
#if PS_PAL_FMT != 0 && PALETTE_CHANNEL_FETCH
  t = PaletteOfChannel(t);
#endif
#elif NEEDS_TEX
  vec4 t = SampleTexture();
#else
  vec4 t = vec4(0.0);
#endif

#if PS_PAL_FMT != 0 && PALETTE_CHANNEL_FETCH
  // The palette entry of the fetched byte is the colour.
#elif PS_CHANNEL_FETCH == 1
  t = vec4(t.r);
#elif PS_CHANNEL_FETCH == 2
  t = vec4(t.g);
#elif PS_CHANNEL_FETCH == 3
  t = vec4(t.b);
#elif PS_CHANNEL_FETCH == 4
  t = vec4(t.a);
#elif PS_CHANNEL_FETCH == 5
  t = vec4(t.rgb, t.a);
#elif PS_CHANNEL_FETCH == 6
  // Green and blue bits combined by the shuffle's masks and shifts.
  int g = int(t.g);
  int b = int(t.b);
  t = vec4(float((((g & ChannelShuffle.x) >> ChannelShuffle.y) | ((b & ChannelShuffle.z) << ChannelShuffle.w)) & 0xFF));
#endif

#if SHUFFLE_MOVE
#if PS_WRITE_RG
  t = t.baba;
#else
  t = t.rgrg;
#endif
#elif PS_SHUFFLE
  // A shuffle moves 16-bit pixels between the halves of 32-bit pixels: red and green hold the
  // pixel of a 16-column group's first eight columns, blue and alpha the pixel eight columns on.
#if PS_READ16_SRC || PS_SHUFFLE_SAME
  // A real 16-bit texel, or a 32-bit one written as a 16-bit pixel, is one such pixel, for
  // whichever half is written.
  uint p = (uint(t.r) >> 3) | ((uint(t.g) >> 3) << 5) | ((uint(t.b) >> 3) << 10) | (t.a >= 128.0 ? 0x8000u : 0u);
  t = vec4(float(p & 0xFFu), float(p >> 8), float(p & 0xFFu), float(p >> 8));
#else
  // Read as a 16-bit texel, each pixel's alpha bit is TA1 or TA0 (AEM: transparent black).
  t.g = ShuffleAlphaBit(t.r, t.g);
  t.a = ShuffleAlphaBit(t.b, t.a);
#endif
#if PS_SHUFFLE_ACROSS && (PS_PROCESS_RG & 1) != 0 && (PS_PROCESS_BA & 1) != 0
  t = t.barg;
#elif PS_SHUFFLE_ACROSS && (PS_PROCESS_BA & 1) != 0
  t = t.baba;
#elif PS_SHUFFLE_ACROSS
  t = t.rgrg;
#endif
#endif
  return t;
}

// ---- Colour functions, fog, alpha test -------------------------------------------------------

vec4 VertexColor()
{
  return floor(v_c + 1.0 / 512.0);
}

vec4 TextureFunction(vec4 cf, vec4 t)
{
  vec4 c;
#if PS_TFX == TFX_MODULATE
  c.rgb = min(floor(cf.rgb * t.rgb / 128.0), 255.0);
  c.a = PS_TCC != 0 ? min(floor(cf.a * t.a / 128.0), 255.0) : cf.a;
#elif PS_TFX == TFX_DECAL
  c.rgb = t.rgb;
  c.a = PS_TCC != 0 ? t.a : cf.a;
#elif PS_TFX == TFX_HIGHLIGHT
  c.rgb = min(floor(cf.rgb * t.rgb / 128.0) + cf.a, 255.0);
  c.a = PS_TCC != 0 ? min(cf.a + t.a, 255.0) : cf.a;
#elif PS_TFX == TFX_HIGHLIGHT2
  c.rgb = min(floor(cf.rgb * t.rgb / 128.0) + cf.a, 255.0);
  c.a = PS_TCC != 0 ? t.a : cf.a;
#else
  c = cf;
#endif
  return c;
}

vec3 ApplyFog(vec3 c)
{
#if PS_FOG
  // FOGCOL + ((C - FOGCOL) x F >> 8), the shift rounding towards minus infinity. F steps across
  // the primitive with seven fraction bits, which the product keeps; the small bias only absorbs
  // the float error of a vertex's own value.
  float f = floor(v_f * (255.0 * 128.0) + 1.0 / 64.0) / 128.0;
  return FogColor + floor((c - FogColor) * f / 256.0);
#else
  return c;
#endif
}

bool AlphaTestPasses(float a)
{
#if PS_ATST == ATST_LEQUAL
  return a <= AREF;
#elif PS_ATST == ATST_GEQUAL
  return a >= AREF;
#elif PS_ATST == ATST_EQUAL
  return abs(a - AREF) < 0.5;
#elif PS_ATST == ATST_NOTEQUAL
  return abs(a - AREF) >= 0.5;
#else
  return true;
#endif
}

// ---- Blending --------------------------------------------------------------------------------

// The blend factor C / 128 of the key.
float BlendFactor(float as, float ad)
{
#if PS_BLEND_C == BLEND_AS
  return as / 128.0;
#elif PS_BLEND_C == BLEND_AD
  return ad / 128.0;
#else
  return Af;
#endif
}

vec3 BlendTerm(int selector, vec3 cs, vec3 cd)
{
  return selector == BLEND_CS ? cs : selector == BLEND_CD ? cd : vec3(0.0);
}

float Dither()
{
#if PS_DITHER
  ivec2 p = ivec2(floor(gl_FragCoord.xy * ScaleFactor.y)) & 3;
  return DitherMatrix[p.y][p.x];
#else
  return 0.0;
#endif
}

void main()
{
#if ROV_ORDERED
  beginInvocationInterlockARB();
#endif

#if PS_SCANMSK >= 2
  // Even (2) or odd (3) GS lines are not drawn.
  if ((int(floor(gl_FragCoord.y * ScaleFactor.y)) & 1) == (PS_SCANMSK & 1))
    discard;
#endif

#if PS_DATE == 3
  // Only primitives up to the first that turned the destination-alpha test may draw here.
  if (float(gl_PrimitiveID) > texelFetch(PrimIDImage, PixelPosition(), 0).r)
    discard;
#endif

  bool keep_rg_half = false;
  bool keep_ba_half = false;
#if NEEDS_RT
  vec4 cd = ReadTarget();
#if PS_DATE == 5 || PS_DATE == 6
  // The destination-alpha test on the frame's alpha bit (clear passes for 5, set for 6). A
  // shuffle writes 16-bit pixels: the one in the red-green half has its alpha bit in green's top
  // bit, and where both halves are written each half passes or fails alone.
#if PS_WRITE_RG
  keep_rg_half = (cd.g >= 128.0) == (PS_DATE == 5);
  keep_ba_half = (PS_PROCESS_BA & 2) == 0 || (cd.a >= 128.0) == (PS_DATE == 5);
  if (keep_rg_half && keep_ba_half)
    discard;
#else
  if ((cd.a >= 128.0) == (PS_DATE == 5))
    discard;
#endif
#endif
#else
  vec4 cd = vec4(0.0);
#endif

  float depth = gl_FragCoord.z;
#if PS_ZFLOOR
  depth = floor(depth * 4294967296.0) * exp2(-32.0);
#endif
#if PS_ZCLAMP
  depth = min(depth, MaxDepth);
#endif
#if NEEDS_DEPTH || PS_ROV_DEPTH
  float old_depth = ReadDepth();
#if PS_ZTST == 2
  if (depth < old_depth)
    discard;
#elif PS_ZTST == 3
  if (depth <= old_depth)
    discard;
#endif
#endif

#if SHUFFLE_MOVE
  vec4 c = TextureColor();
#else
  vec4 c = TextureFunction(VertexColor(), TextureColor());
#endif
  c.rgb = ApplyFog(c.rgb);

  // The alpha test, and what a failing pixel still writes.
  bool pass = AlphaTestPasses(c.a);
  bool keep_rgb = false;
  bool keep_alpha = false;
  bool keep_depth = false;
#if PS_ATST != 0
#if PS_AFAIL == AFAIL_KEEP
  if (!pass)
    discard;
#elif PS_AFAIL == AFAIL_FB_ONLY
  keep_depth = !pass;
#elif PS_AFAIL == AFAIL_ZB_ONLY
  keep_rgb = !pass;
  keep_alpha = !pass;
#elif PS_AFAIL == AFAIL_RGB_ONLY
  keep_alpha = !pass;
#elif PS_AFAIL == AFAIL_RGB_ONLY_SW_Z
  keep_alpha = !pass;
  keep_depth = !pass;
#endif
#endif

  // Edge antialiasing: the coverage is the source alpha of the blend.
  float as = c.a;
#if PS_AA1 != 0
  float coverage = clamp(v_cov * LineCovScale, 0.0, 1.0);
  if (PS_ABE != 0 || PS_AA1 != 1)
    as = floor(coverage * 128.0);
#endif

#if DATE_SETUP
  // The primitive-number image keeps the first primitive whose alpha turns the test for later ones.
  float written_alpha = PS_FBA != 0 ? max(c.a, 128.0) : c.a;
  if ((written_alpha >= 128.0) != (PS_DATE == 1))
    discard;
  o_col0 = vec4(float(gl_PrimitiveID));
#else

  float ad = cd.a;
#if PS_A_MASKED
  // Alpha is not written: the source alpha carries the frame's for the device blend.
  c.a = ad;
#endif

  // (A - B) x C + D with C / 128; identity when the device blends alone (A = B = D = Cs).
  vec3 blended = c.rgb;
  float factor = BlendFactor(as, ad);
  bool pabe_off = PS_PABE != 0 && as < 128.0;
#if PS_BLEND_A != PS_BLEND_B || PS_BLEND_D != BLEND_CS
  if (!pabe_off)
  {
    vec3 a = BlendTerm(PS_BLEND_A, c.rgb, cd.rgb);
    vec3 b = BlendTerm(PS_BLEND_B, c.rgb, cd.rgb);
    vec3 d = BlendTerm(PS_BLEND_D, c.rgb, cd.rgb);
#if PS_FIXED_ONE_A
    factor = 1.0;
#endif
    vec3 product = (a - b) * factor;
#if PS_ROUND_INV
    blended = -floor(-product) + d;
#else
    blended = floor(product) + d;
#endif
  }
#endif

  float dither = Dither();
#if PS_DITHER_ADJUST
  dither *= factor;
#endif
#if PS_DITHER == 2
  dither /= max(factor, 1.0 / 128.0);
#endif
  blended += dither;

  // Colour clamping: wrapped when the frame does not clamp (PS_COLCLIP), left wide for the
  // colour-clip texture, clamped otherwise.
#if PS_COLCLIP
  blended = mod(blended, 256.0);
#elif !PS_COLCLIP_HW
  blended = clamp(blended, 0.0, 255.0);
#endif

  // Adjustments for the device blender, which takes the rest of the blend: the second colour is
  // the blend factor unless an adjustment says otherwise.
  vec3 src1 = vec3(factor);
#if PS_BLEND_MIX != 0
#if PS_BLEND_HW == 1
  // The factor above one: the device subtracts Cd x (C - 1).
  src1 = vec3(max(factor - 1.0, 0.0));
#elif PS_BLEND_HW == 2
  // Half the source and half the factor, which the device doubles back.
  blended = floor(blended * 0.5);
  src1 = vec3(factor * 0.5);
#endif
  blended = clamp(blended, 0.0, 255.0);
#else
#if PS_BLEND_HW == 1
  // Source one: the device gives Cd + Cd x factor.
  blended = vec3(255.0);
#elif PS_BLEND_HW == 2
  // The factor split: Cd x (factor - 1) from the colour, Cd x min(factor, 1) from the second colour.
  blended = vec3(255.0 * max(factor - 1.0, 0.0));
  src1 = vec3(min(factor, 1.0));
#elif PS_BLEND_HW == 3
  // The device reads 0..1 alpha where the GS reads 0..128: twice the colour.
  blended = min(blended * (255.0 / 128.0), 255.0);
#elif PS_BLEND_HW == 4
  blended = vec3(127.5);
  src1 = vec3(factor * 0.5);
#elif PS_BLEND_HW == 5 || PS_BLEND_HW == 6
  src1 = vec3(factor * 0.5);
#endif
#endif
  if (pabe_off)
    src1 = vec3(0.0);

  vec4 result = vec4(blended, c.a);
  if (keep_rgb)
    result.rgb = cd.rgb;
  if (keep_alpha)
    result.a = cd.a;
  if (keep_rg_half)
    result.rg = cd.rg;
  if (keep_ba_half)
    result.ba = cd.ba;

#if PS_FBA
  // The alpha written gets its top bit set.
  if (!keep_alpha && result.a < 128.0)
    result.a += 128.0;
#endif

#if PS_DST_FMT == 2
  // 16-bit frames keep five bits per colour and the alpha bit.
  result.rgb = floor(result.rgb / 8.0) * 8.0;
  result.a = result.a >= 128.0 ? 128.0 : 0.0;
#endif

#if PS_FBMASK || PS_ROV_COLOR
  ivec4 keep = FbMask;
  ivec4 ci = ivec4(result);
  ivec4 di = ivec4(cd);
  result = vec4((ci & ~keep) | (di & keep));
#endif

#if NEEDS_DEPTH || PS_ROV_DEPTH
  float out_depth = keep_depth ? old_depth : depth;
#else
  float out_depth = depth;
#endif

  vec4 col1 = vec4(src1, 1.0);
#if PS_AFAIL == AFAIL_RGB_ONLY_DSB
  col1.a = pass ? 1.0 : 0.0;
#endif

  // Into the target's units.
#if PS_COLCLIP_HW
  vec3 out_rgb = result.rgb / 65535.0;
#else
  vec3 out_rgb = result.rgb / 255.0;
#endif
#if PS_RTA_CORRECTION
  float out_a = min(result.a / 128.0, 1.0);
#else
  float out_a = result.a / 255.0;
#endif

#if PS_ROV_COLOR
  imageStore(RovColor, PixelPosition(), vec4(out_rgb, out_a));
#elif !PS_NO_COLOR
  o_col0 = vec4(out_rgb, out_a);
#if !PS_NO_COLOR1
  o_col1 = col1;
#endif
#endif

#if PS_ROV_DEPTH == 1
  imageStore(RovDepth, PixelPosition(), vec4(out_depth));
#elif PS_ZFLOOR || PS_ZCLAMP || ((PS_AFAIL == AFAIL_FB_ONLY || PS_AFAIL == AFAIL_RGB_ONLY_SW_Z) && !PS_ROV_DEPTH)
  gl_FragDepth = out_depth;
#endif
#endif

#if ROV_ORDERED
  endInvocationInterlockARB();
#endif
}

#endif
