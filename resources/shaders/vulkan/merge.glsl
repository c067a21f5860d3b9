// Display circuit merge of the Vulkan back end: circuit 1 over what the pass holds (the cleared
// background or circuit 2), blended by the pipeline with the alpha written here.
//
// Selector macros: VERTEX_SHADER or FRAGMENT_SHADER; the fragment entry ps_main0 (MMOD 0: the
// alpha of each circuit 1 pixel) or ps_main1 (MMOD 1: the fixed alpha of PMODE.ALP, which the
// background colour carries in its alpha) is defined to main. GS alpha 0x80 means 1.0.

layout(push_constant) uniform MergeConstants
{
  vec4 BGColor;
} cb;

#ifdef VERTEX_SHADER
#include "fullscreen_vertex.glsl"
#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

float GSAlpha(float a)
{
  return min(a * (255.0 / 128.0), 1.0);
}

#ifdef ps_main0
void ps_main0()
{
  vec4 c = texture(samp0, v_tex);
  o_col0 = vec4(c.rgb, GSAlpha(c.a));
}
#endif

#ifdef ps_main1
void ps_main1()
{
  vec4 c = texture(samp0, v_tex);
  o_col0 = vec4(c.rgb, GSAlpha(cb.BGColor.a));
}
#endif

#endif
