// Display filters of the Vulkan back end: the final picture drawn to the window or a texture.
//
// Selector macros: VERTEX_SHADER or FRAGMENT_SHADER; the fragment entry (ps_copy,
// ps_filter_scanlines, ps_filter_diagonal, ps_filter_triangular, ps_filter_complex,
// ps_filter_lottes, ps_4x_rgss, ps_automagical_supersampling) is defined to main.

layout(push_constant) uniform DisplayConstants
{
  vec4 u_source_rect;       // normalised
  vec4 u_target_rect;       // pixels
  vec2 u_source_size;       // pixels of the source rectangle
  vec2 u_target_size;       // pixels of the target rectangle
  vec4 u_target_resolution; // width, height, 1 / width, 1 / height
  vec4 u_source_resolution; // width, height, 1 / width, 1 / height
  vec4 u_time;
} cb;

#ifdef VERTEX_SHADER
#include "fullscreen_vertex.glsl"
#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

vec4 Sample(vec2 uv)
{
  return texture(samp0, uv);
}

// The row of the target rectangle this pixel lies on.
float TargetRow()
{
  return gl_FragCoord.y - cb.u_target_rect.y;
}

#ifdef ps_copy
void ps_copy()
{
  o_col0 = Sample(v_tex);
}
#endif

// Every other target line is dimmed to half.
#ifdef ps_filter_scanlines
void ps_filter_scanlines()
{
  vec4 c = Sample(v_tex);
  o_col0 = (int(TargetRow()) & 1) != 0 ? vec4(c.rgb * 0.5, c.a) : c;
}
#endif

// A diagonal shadow mask: one of every three pixels along each diagonal keeps full brightness.
#ifdef ps_filter_diagonal
void ps_filter_diagonal()
{
  vec4 c = Sample(v_tex);
  int phase = (int(gl_FragCoord.x) + int(gl_FragCoord.y)) % 3;
  o_col0 = vec4(c.rgb * (phase == 0 ? 1.0 : 0.75), c.a);
}
#endif

// A triangular mask: red, green and blue stripes in columns, shifted by half a triad per row.
#ifdef ps_filter_triangular
void ps_filter_triangular()
{
  vec4 c = Sample(v_tex);
  int column = (int(gl_FragCoord.x) + (int(gl_FragCoord.y) & 1) * 2) % 3;
  vec3 mask = vec3(0.7);
  mask[column] = 1.0;
  o_col0 = vec4(c.rgb * mask, c.a);
}
#endif

// Scanlines whose darkness follows the brightness of the line: bright lines bloom over the gap.
#ifdef ps_filter_complex
void ps_filter_complex()
{
  vec4 c = Sample(v_tex);
  float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  float phase = fract(TargetRow() * cb.u_source_size.y / max(cb.u_target_size.y, 1.0));
  float beam = mix(0.6, 1.0, luma) * (1.0 - 0.4 * abs(phase - 0.5) * 2.0);
  o_col0 = vec4(clamp(c.rgb * (beam + 0.25), 0.0, 1.0), c.a);
}
#endif

// A soft CRT: a Gaussian beam across the source lines and a slot mask across the columns.
#ifdef ps_filter_lottes
void ps_filter_lottes()
{
  vec2 src_pos = v_tex * cb.u_source_resolution.xy;
  float line = floor(src_pos.y) + 0.5;
  float dist = src_pos.y - line;
  vec2 uv0 = vec2(v_tex.x, line * cb.u_source_resolution.w);
  vec2 uv1 = vec2(v_tex.x, (line + sign(dist)) * cb.u_source_resolution.w);
  float w0 = exp2(-8.0 * dist * dist);
  float w1 = exp2(-8.0 * (1.0 - abs(dist)) * (1.0 - abs(dist)));
  vec3 color = (Sample(uv0).rgb * w0 + Sample(uv1).rgb * w1) / max(w0 + w1, 1e-4);
  vec3 mask = vec3(0.8);
  mask[int(gl_FragCoord.x) % 3] = 1.2;
  o_col0 = vec4(clamp(color * mask, 0.0, 1.0), 1.0);
}
#endif

// Four rotated-grid samples inside the target pixel's footprint, averaged.
#ifdef ps_4x_rgss
void ps_4x_rgss()
{
  vec2 dxy = vec2(dFdx(v_tex.x), dFdy(v_tex.y));
  vec3 sum = Sample(v_tex + vec2(-0.375, 0.125) * dxy).rgb + Sample(v_tex + vec2(0.125, 0.375) * dxy).rgb +
             Sample(v_tex + vec2(0.375, -0.125) * dxy).rgb + Sample(v_tex + vec2(-0.125, -0.375) * dxy).rgb;
  o_col0 = vec4(sum * 0.25, 1.0);
}
#endif

// Supersampling with a sample grid as fine as the source texels under the target pixel.
#ifdef ps_automagical_supersampling
void ps_automagical_supersampling()
{
  vec2 ratio = max(cb.u_source_size / max(cb.u_target_size, vec2(1.0)), vec2(1.0));
  ivec2 count = min(ivec2(ceil(ratio)), ivec2(8));
  vec2 footprint = cb.u_source_resolution.zw * ratio;
  vec2 origin = v_tex - footprint * 0.5;
  vec3 sum = vec3(0.0);
  for (int y = 0; y < count.y; y++)
  {
    for (int x = 0; x < count.x; x++)
      sum += Sample(origin + footprint * (vec2(x, y) + 0.5) / vec2(count)).rgb;
  }
  o_col0 = vec4(sum / float(count.x * count.y), 1.0);
}
#endif

#endif
