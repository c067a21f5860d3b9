// Conversion shaders of the Vulkan back end: copies, format conversions between colour, depth and
// integer targets, destination-alpha set-up, colour clipping, palettes, indexed textures,
// downsampling and the YUV feedback write.
//
// Selector macros: VERTEX_SHADER or FRAGMENT_SHADER; the fragment entry (one of the ps_* names
// below) is defined to main; HAS_BILN, HAS_STENCIL_OUTPUT, HAS_INTEGER_OUTPUT, HAS_DEPTH_OUTPUT,
// HAS_FLOAT32_INPUT, HAS_FLOAT32_OUTPUT (0 or 1) describe the target, and the conversion's own
// name (for example DEPTH32_TO_16_BITS) is defined to 1 where two conversions share an entry.
//
// Depth values: a GS depth Z (32-bit unsigned) is held as the float Z / 2^32.

#ifndef HAS_BILN
#define HAS_BILN 0
#endif
#ifndef HAS_STENCIL_OUTPUT
#define HAS_STENCIL_OUTPUT 0
#endif
#ifndef HAS_INTEGER_OUTPUT
#define HAS_INTEGER_OUTPUT 0
#endif
#ifndef HAS_DEPTH_OUTPUT
#define HAS_DEPTH_OUTPUT 0
#endif
#ifndef HAS_FLOAT32_INPUT
#define HAS_FLOAT32_INPUT 0
#endif
#ifndef HAS_FLOAT32_OUTPUT
#define HAS_FLOAT32_OUTPUT 0
#endif

#ifdef VERTEX_SHADER
#include "fullscreen_vertex.glsl"
#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(set = 0, binding = 0) uniform sampler2D samp0;

// The constants of the palette, indexed-texture and downsample conversions (one at a time).
layout(push_constant) uniform Constants
{
  uvec4 u_words;  // palette: x, y, offset; indexed: source width, target width, source format
  vec4 u_floats;  // x: scale; downsample: x weight, y step multiplier
} cb;

#if HAS_STENCIL_OUTPUT || HAS_DEPTH_OUTPUT
#define NO_COLOR_OUTPUT 1
#elif HAS_INTEGER_OUTPUT
layout(location = 0) out uint o_col0;
#elif HAS_FLOAT32_OUTPUT
layout(location = 0) out float o_col0;
#else
layout(location = 0) out vec4 o_col0;
#endif

const float kDepthScale = 4294967296.0; // 2^32

vec4 SampleColor(vec2 uv)
{
  return texture(samp0, uv);
}

// The 8-bit channels of a colour, rounded as the GPU stored them.
uvec4 ColorBytes(vec4 c)
{
  return uvec4(round(clamp(c, 0.0, 1.0) * 255.0));
}

uint DepthToZ(float d)
{
  // d < 1 always holds for stored depths; the clamp (the largest float below 2^32) keeps 1.0 in
  // range.
  return uint(min(d * kDepthScale, 4294967040.0));
}

float ZToDepth(uint z)
{
  return float(z) / kDepthScale;
}

uint Pack5551(uvec4 b)
{
  return (b.r >> 3) | ((b.g >> 3) << 5) | ((b.b >> 3) << 10) | ((b.a & 0x80u) << 8);
}

vec4 Unpack5551(uint p)
{
  uvec4 b = uvec4((p & 0x1Fu) << 3, ((p >> 5) & 0x1Fu) << 3, ((p >> 10) & 0x1Fu) << 3, (p & 0x8000u) != 0u ? 0x80u : 0u);
  return vec4(b) / 255.0;
}

#if defined(ps_convert_rgba8_depth32) || defined(ps_convert_rgba8_depth24) || defined(ps_convert_rgba8_depth16) || \
  defined(ps_convert_rgb5a1_depth16)
// Colour-to-depth conversions read whole texels; the bilinear variant converts the four nearest
// texels first and filters the depths, never the colours.
uint ColorToZ(vec4 c);

float ConvertedDepth(vec2 uv)
{
#if HAS_BILN
  vec2 size = vec2(textureSize(samp0, 0));
  vec2 pos = uv * size - 0.5;
  ivec2 base = ivec2(floor(pos));
  vec2 f = pos - vec2(base);
  ivec2 hi = ivec2(size) - 1;
  float d00 = ZToDepth(ColorToZ(texelFetch(samp0, clamp(base, ivec2(0), hi), 0)));
  float d10 = ZToDepth(ColorToZ(texelFetch(samp0, clamp(base + ivec2(1, 0), ivec2(0), hi), 0)));
  float d01 = ZToDepth(ColorToZ(texelFetch(samp0, clamp(base + ivec2(0, 1), ivec2(0), hi), 0)));
  float d11 = ZToDepth(ColorToZ(texelFetch(samp0, clamp(base + ivec2(1, 1), ivec2(0), hi), 0)));
  return mix(mix(d00, d10, f.x), mix(d01, d11, f.x), f.y);
#else
  return ZToDepth(ColorToZ(SampleColor(uv)));
#endif
}
#endif

void WriteDepth(float d)
{
#if HAS_DEPTH_OUTPUT
  gl_FragDepth = d;
#elif HAS_FLOAT32_OUTPUT
  o_col0 = d;
#endif
}

#ifdef ps_copy
void ps_copy()
{
  o_col0 = SampleColor(v_tex);
}
#endif

#ifdef ps_depth_copy
void ps_depth_copy()
{
  WriteDepth(SampleColor(v_tex).r);
}
#endif

#ifdef ps_convert_rgb5a1_16bits
void ps_convert_rgb5a1_16bits()
{
  o_col0 = Pack5551(ColorBytes(SampleColor(v_tex)));
}
#endif

// Destination-alpha set-up: the stencil pass marks the pixels whose alpha bit lets a draw through.
// With alpha correction the stored alpha is scaled so that 0x80 reads as 1.0.
#ifdef ps_datm1
void ps_datm1()
{
  if (ColorBytes(SampleColor(v_tex)).a < 0x80u)
    discard;
}
#endif

#ifdef ps_datm0
void ps_datm0()
{
  if (ColorBytes(SampleColor(v_tex)).a >= 0x80u)
    discard;
}
#endif

#ifdef ps_datm1_rta_correction
void ps_datm1_rta_correction()
{
  if (ColorBytes(SampleColor(v_tex)).a < 0xFFu)
    discard;
}
#endif

#ifdef ps_datm0_rta_correction
void ps_datm0_rta_correction()
{
  if (ColorBytes(SampleColor(v_tex)).a >= 0xFFu)
    discard;
}
#endif

// Colour clipping: the wide target holds the 8-bit colour values in 16-bit units, so blending can
// run past 255; the resolve wraps each colour channel back to 8 bits as the GS does.
#ifdef ps_colclip_init
void ps_colclip_init()
{
  vec4 c = SampleColor(v_tex);
  o_col0 = vec4(round(c.rgb * 255.0) / 65535.0, c.a);
}
#endif

#ifdef ps_colclip_resolve
void ps_colclip_resolve()
{
  vec4 c = SampleColor(v_tex);
  uvec3 v = uvec3(round(c.rgb * 65535.0));
  o_col0 = vec4(vec3(v & 0xFFu) / 255.0, c.a);
}
#endif

#ifdef ps_rta_correction
void ps_rta_correction()
{
  vec4 c = SampleColor(v_tex);
  o_col0 = vec4(c.rgb, min(c.a * (255.0 / 128.0), 1.0));
}
#endif

#ifdef ps_rta_decorrection
void ps_rta_decorrection()
{
  vec4 c = SampleColor(v_tex);
  o_col0 = vec4(c.rgb, c.a * (128.0 / 255.0));
}
#endif

// A fully transparent texel becomes transparent black; the others are copied.
#ifdef ps_filter_transparency
void ps_filter_transparency()
{
  vec4 c = SampleColor(v_tex);
  o_col0 = ColorBytes(c).a == 0u ? vec4(0.0) : c;
}
#endif

// 16-bit targets take the low 16 bits of Z, 32-bit targets all of it.
#ifdef ps_convert_depth32_32bits
void ps_convert_depth32_32bits()
{
  uint z = DepthToZ(SampleColor(v_tex).r);
#ifdef DEPTH32_TO_16_BITS
  o_col0 = z & 0xFFFFu;
#else
  o_col0 = z;
#endif
}
#endif

// The bytes of Z, lowest in red (the RGB variant has alpha masked off).
#ifdef ps_convert_depth32_rgba8
void ps_convert_depth32_rgba8()
{
  uint z = DepthToZ(SampleColor(v_tex).r);
  o_col0 = vec4(uvec4(z & 0xFFu, (z >> 8) & 0xFFu, (z >> 16) & 0xFFu, z >> 24)) / 255.0;
}
#endif

#ifdef ps_convert_depth16_rgb5a1
void ps_convert_depth16_rgb5a1()
{
  o_col0 = Unpack5551(DepthToZ(SampleColor(v_tex).r) & 0xFFFFu);
}
#endif

#ifdef ps_convert_rgba8_depth32
uint ColorToZ(vec4 c)
{
  uvec4 b = ColorBytes(c);
  return b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
}
void ps_convert_rgba8_depth32()
{
  WriteDepth(ConvertedDepth(v_tex));
}
#endif

#ifdef ps_convert_rgba8_depth24
uint ColorToZ(vec4 c)
{
  uvec4 b = ColorBytes(c);
  return b.r | (b.g << 8) | (b.b << 16);
}
void ps_convert_rgba8_depth24()
{
  WriteDepth(ConvertedDepth(v_tex));
}
#endif

#ifdef ps_convert_rgba8_depth16
uint ColorToZ(vec4 c)
{
  uvec4 b = ColorBytes(c);
  return b.r | (b.g << 8);
}
void ps_convert_rgba8_depth16()
{
  WriteDepth(ConvertedDepth(v_tex));
}
#endif

#ifdef ps_convert_rgb5a1_depth16
uint ColorToZ(vec4 c)
{
  return Pack5551(ColorBytes(c));
}
void ps_convert_rgb5a1_depth16()
{
  WriteDepth(ConvertedDepth(v_tex));
}
#endif

#ifdef ps_convert_depth32_depth24
void ps_convert_depth32_depth24()
{
  WriteDepth(ZToDepth(DepthToZ(SampleColor(v_tex).r) & 0xFFFFFFu));
}
#endif

// Each target pixel averages a factor x factor block of the source, read no further up or left
// than the clamp minimum.
#ifdef ps_downsample_copy
void ps_downsample_copy()
{
  ivec2 clamp_min = ivec2(cb.u_words.xy);
  int factor = int(cb.u_words.z);
  int step = int(cb.u_floats.y);
  ivec2 hi = textureSize(samp0, 0) - 1;
  ivec2 base = ivec2(gl_FragCoord.xy) * factor;
  vec4 sum = vec4(0.0);
  for (int y = 0; y < factor; y++)
  {
    for (int x = 0; x < factor; x++)
      sum += texelFetch(samp0, clamp(max(base + ivec2(x, y) * step, clamp_min), ivec2(0), hi), 0);
  }
  o_col0 = sum / cb.u_floats.x;
}
#endif

// Palettes: the CLUT lies in a render target at (x, y), 8 x 2 entries for 16 colours, 16 x 16
// for 256 with entries 8-15 and 16-23 of every 32 swapped, as the GS stores a CSM1 palette.
#if defined(ps_convert_clut_4) || defined(ps_convert_clut_8)
vec4 FetchPaletteEntry(uint entry, uvec2 pos)
{
  float scale = cb.u_floats.x;
  ivec2 texel = ivec2((vec2(cb.u_words.xy + pos) + 0.5) * scale);
  return texelFetch(samp0, texel, 0);
}
#endif

#ifdef ps_convert_clut_4
void ps_convert_clut_4()
{
  uint entry = uint(gl_FragCoord.x) + cb.u_words.z;
  o_col0 = FetchPaletteEntry(entry, uvec2(entry & 7u, entry >> 3));
}
#endif

#ifdef ps_convert_clut_8
void ps_convert_clut_8()
{
  uint entry = uint(gl_FragCoord.x) + cb.u_words.z;
  uint swizzled = (entry & 0xE7u) | ((entry & 0x08u) << 1) | ((entry & 0x10u) >> 1);
  o_col0 = FetchPaletteEntry(entry, uvec2(swizzled & 15u, swizzled >> 4));
}
#endif

// Indexed textures: each target texel is the byte of GS memory that an 8-bit texture at (x, y)
// of a buffer of the target width reads, taken from the colour target that holds that memory.
// Both layouts share the page of 8 x 4 blocks; inside a block the 8-bit layout interleaves the
// bytes of four 32-bit columns.
#if defined(ps_convert_rgba_8i) || defined(ps_convert_rgb5a1_8i)
const uint kElement8[256] = uint[](
  0u, 4u, 16u, 20u, 32u, 36u, 48u, 52u, 2u, 6u, 18u, 22u, 34u, 38u, 50u, 54u,
  8u, 12u, 24u, 28u, 40u, 44u, 56u, 60u, 10u, 14u, 26u, 30u, 42u, 46u, 58u, 62u,
  33u, 37u, 49u, 53u, 1u, 5u, 17u, 21u, 35u, 39u, 51u, 55u, 3u, 7u, 19u, 23u,
  41u, 45u, 57u, 61u, 9u, 13u, 25u, 29u, 43u, 47u, 59u, 63u, 11u, 15u, 27u, 31u,
  96u, 100u, 112u, 116u, 64u, 68u, 80u, 84u, 98u, 102u, 114u, 118u, 66u, 70u, 82u, 86u,
  104u, 108u, 120u, 124u, 72u, 76u, 88u, 92u, 106u, 110u, 122u, 126u, 74u, 78u, 90u, 94u,
  65u, 69u, 81u, 85u, 97u, 101u, 113u, 117u, 67u, 71u, 83u, 87u, 99u, 103u, 115u, 119u,
  73u, 77u, 89u, 93u, 105u, 109u, 121u, 125u, 75u, 79u, 91u, 95u, 107u, 111u, 123u, 127u,
  128u, 132u, 144u, 148u, 160u, 164u, 176u, 180u, 130u, 134u, 146u, 150u, 162u, 166u, 178u, 182u,
  136u, 140u, 152u, 156u, 168u, 172u, 184u, 188u, 138u, 142u, 154u, 158u, 170u, 174u, 186u, 190u,
  161u, 165u, 177u, 181u, 129u, 133u, 145u, 149u, 163u, 167u, 179u, 183u, 131u, 135u, 147u, 151u,
  169u, 173u, 185u, 189u, 137u, 141u, 153u, 157u, 171u, 175u, 187u, 191u, 139u, 143u, 155u, 159u,
  224u, 228u, 240u, 244u, 192u, 196u, 208u, 212u, 226u, 230u, 242u, 246u, 194u, 198u, 210u, 214u,
  232u, 236u, 248u, 252u, 200u, 204u, 216u, 220u, 234u, 238u, 250u, 254u, 202u, 206u, 218u, 222u,
  193u, 197u, 209u, 213u, 225u, 229u, 241u, 245u, 195u, 199u, 211u, 215u, 227u, 231u, 243u, 247u,
  201u, 205u, 217u, 221u, 233u, 237u, 249u, 253u, 203u, 207u, 219u, 223u, 235u, 239u, 251u, 255u);

// The 8-bit texel's page number, its block number inside the page and its byte inside the block.
uvec3 Locate8(uvec2 p)
{
  uint pages_per_row = max(cb.u_words.y >> 1, 1u);
  uint page = (p.y >> 6) * pages_per_row + (p.x >> 7);
  uvec2 block_pos = uvec2((p.x & 127u) >> 4, (p.y & 63u) >> 4);
  // The block order of a page: bits alternate x, y, x, then x, y.
  uint block = (block_pos.x & 1u) | ((block_pos.y & 1u) << 1) | ((block_pos.x & 2u) << 1) |
               ((block_pos.y & 2u) << 2) | ((block_pos.x & 4u) << 2);
  return uvec3(page, block, kElement8[(p.y & 15u) * 16u + (p.x & 15u)]);
}

vec4 FetchScaled(uvec2 pos)
{
  return texelFetch(samp0, ivec2((vec2(pos) + 0.5) * cb.u_floats.x), 0);
}
#endif

#ifdef ps_convert_rgba_8i
void ps_convert_rgba_8i()
{
  uvec3 at = Locate8(uvec2(gl_FragCoord.xy));
  uint sbw = max(cb.u_words.x, 1u);
  uvec2 page_origin = uvec2((at.x % sbw) * 64u, (at.x / sbw) * 32u);
  uvec2 block_origin = uvec2(((at.y & 1u) | ((at.y >> 1) & 2u) | ((at.y >> 2) & 4u)) * 8u,
                             (((at.y >> 1) & 1u) | ((at.y >> 2) & 2u)) * 8u);
  uint word = at.z >> 2;
  uvec2 in_block = uvec2((word & 1u) | ((word >> 1) & 2u) | ((word >> 1) & 4u),
                         ((word >> 1) & 1u) | ((word >> 3) & 2u) | ((word >> 3) & 4u));
  uvec4 bytes = ColorBytes(FetchScaled(page_origin + block_origin + in_block));
  uint value = bytes[at.z & 3u];
  o_col0 = vec4(float(value) / 255.0);
}
#endif

#ifdef ps_convert_rgb5a1_8i
void ps_convert_rgb5a1_8i()
{
  uvec3 at = Locate8(uvec2(gl_FragCoord.xy));
  uint sbw = max(cb.u_words.x, 1u);
  uvec2 page_origin = uvec2((at.x % sbw) * 64u, (at.x / sbw) * 64u);
  // 16-bit pages hold 4 x 8 blocks of 16 x 8 pixels.
  uvec2 block_origin = uvec2((((at.y >> 1) & 1u) | ((at.y >> 2) & 2u)) * 16u,
                             ((at.y & 1u) | ((at.y >> 1) & 2u) | ((at.y >> 2) & 4u)) * 8u);
  uint half_word = at.z >> 1;
  uvec2 in_block = uvec2(((half_word & 1u) << 3) | ((half_word >> 1) & 1u) | ((half_word >> 2) & 6u),
                         ((half_word >> 2) & 1u) | ((half_word >> 4) & 6u));
  uint pixel = Pack5551(ColorBytes(FetchScaled(page_origin + block_origin + in_block)));
  uint value = (pixel >> ((at.z & 1u) * 8u)) & 0xFFu;
  o_col0 = vec4(float(value) / 255.0);
}
#endif

// The feedback write of the merged picture: EMODC picks the colour (0 RGB, 1 luma in every
// channel, 2 Y Cb Cr, 3 alpha in every channel) and EMODA the alpha (0 alpha, 1 luma, 2 half the
// luma, 3 zero), with the BT.601 weights.
#ifdef ps_yuv
void ps_yuv()
{
  vec4 c = SampleColor(v_tex);
  float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  float cb_ = dot(c.rgb, vec3(-0.168736, -0.331264, 0.5)) + 0.5;
  float cr = dot(c.rgb, vec3(0.5, -0.418688, -0.081312)) + 0.5;
  uint emoda = cb.u_words.x;
  uint emodc = cb.u_words.y;
  vec3 rgb = emodc == 0u ? c.rgb : emodc == 1u ? vec3(y) : emodc == 2u ? vec3(y, cb_, cr) : vec3(c.a);
  float a = emoda == 0u ? c.a : emoda == 1u ? y : emoda == 2u ? y * 0.5 : 0.0;
  o_col0 = vec4(rgb, a);
}
#endif

// The primitive-number image of destination-alpha tracking starts at the largest float where a
// draw may write and at -1 where the pixel's alpha bit already rejects it (0: DATM 0, 1: DATM 1,
// 2 and 3: the same with alpha correction).
#if defined(ps_primid_image_init_0) || defined(ps_primid_image_init_1) || defined(ps_primid_image_init_2) || \
  defined(ps_primid_image_init_3)
float PrimIDInit(bool datm1, uint threshold)
{
  bool bit = ColorBytes(SampleColor(v_tex)).a >= threshold;
  return bit == datm1 ? 3.402823466e+38 : -1.0;
}
#endif

#ifdef ps_primid_image_init_0
void ps_primid_image_init_0()
{
  o_col0 = vec4(PrimIDInit(false, 0x80u));
}
#endif

#ifdef ps_primid_image_init_1
void ps_primid_image_init_1()
{
  o_col0 = vec4(PrimIDInit(true, 0x80u));
}
#endif

#ifdef ps_primid_image_init_2
void ps_primid_image_init_2()
{
  o_col0 = vec4(PrimIDInit(false, 0xFFu));
}
#endif

#ifdef ps_primid_image_init_3
void ps_primid_image_init_3()
{
  o_col0 = vec4(PrimIDInit(true, 0xFFu));
}
#endif

#endif
