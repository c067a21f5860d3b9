// Deinterlacing passes of the Vulkan back end.
//
// Selector macros: VERTEX_SHADER or FRAGMENT_SHADER; the fragment entry ps_main0 .. ps_main4 is
// defined to main. Constants: x the field (or the adaptive field counter), y 1 / height, z the
// height, w the motion threshold.
//   ps_main0 weave: only the lines of the current field are written; the other field's stay.
//   ps_main1 bob: the field stretched over the whole picture (the rectangle does the work).
//   ps_main2 blend: each line averaged with the line above.
//   ps_main3 adaptive, field copy: the field into its half of the double-height field buffer.
//   ps_main4 adaptive: the current field's lines as they are; the other lines from the previous
//            field where it agrees with the current field around it, else interpolated.

layout(push_constant) uniform InterlaceConstants
{
  vec4 ZrH;
} cb;

#ifdef VERTEX_SHADER
#include "fullscreen_vertex.glsl"
#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

#ifdef ps_main0
void ps_main0()
{
  if ((int(gl_FragCoord.y) & 1) != (int(cb.ZrH.x) & 1))
    discard;
  o_col0 = texture(samp0, v_tex);
}
#endif

#ifdef ps_main1
void ps_main1()
{
  o_col0 = texture(samp0, v_tex);
}
#endif

#ifdef ps_main2
void ps_main2()
{
  vec4 above = texture(samp0, v_tex - vec2(0.0, cb.ZrH.y));
  o_col0 = (texture(samp0, v_tex) + above) * 0.5;
}
#endif

#ifdef ps_main3
void ps_main3()
{
  o_col0 = texture(samp0, v_tex);
}
#endif

#ifdef ps_main4
void ps_main4()
{
  // The field buffer holds the fields of counters 0 and 1 in its upper half and 2 and 3 in its
  // lower half; the counter says which half is current and whether it holds the odd lines.
  int counter = int(cb.ZrH.x);
  int row = int(gl_FragCoord.y);
  int height = int(cb.ZrH.z);
  ivec2 size = textureSize(samp0, 0);
  int current_half = counter >> 1;
  int x = int(v_tex.x * float(size.x));
  int current_top = current_half * (size.y / 2);
  int previous_top = (1 - current_half) * (size.y / 2);
  if ((row & 1) == (counter & 1))
  {
    o_col0 = texelFetch(samp0, ivec2(x, current_top + row), 0);
    return;
  }
  vec4 up = texelFetch(samp0, ivec2(x, current_top + max(row - 1, 0)), 0);
  vec4 down = texelFetch(samp0, ivec2(x, current_top + min(row + 1, height - 1)), 0);
  vec4 previous = texelFetch(samp0, ivec2(x, previous_top + row), 0);
  vec4 interpolated = (up + down) * 0.5;
  float difference = length(previous.rgb - interpolated.rgb);
  o_col0 = difference <= max(cb.ZrH.w, 0.1) ? previous : interpolated;
}
#endif

#endif
