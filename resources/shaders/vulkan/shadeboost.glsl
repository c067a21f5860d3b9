// Shade boost of the Vulkan back end: brightness, contrast, saturation and gamma of the picture.
//
// Selector macros: VERTEX_SHADER or FRAGMENT_SHADER. Constants: brightness, contrast,
// saturation and gamma, each 1.0 for no change. In order: the colour is scaled by the
// brightness, pulled towards (saturation below 1) or pushed away from its BT.601 luma, spread
// around mid-grey by the contrast, then raised to 1 / gamma; the result is clamped to 0..1 and
// alpha is kept.

layout(push_constant) uniform ShadeBoostConstants
{
  vec4 params;
} cb;

#ifdef VERTEX_SHADER
#include "fullscreen_vertex.glsl"
#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

void main()
{
  vec4 c = texture(samp0, v_tex);
  float brightness = cb.params.x;
  float contrast = cb.params.y;
  float saturation = cb.params.z;
  float gamma = max(cb.params.w, 0.01);
  vec3 rgb = c.rgb * brightness;
  float luma = dot(rgb, vec3(0.299, 0.587, 0.114));
  rgb = mix(vec3(luma), rgb, saturation);
  rgb = (rgb - 0.5) * contrast + 0.5;
  rgb = pow(max(rgb, vec3(0.0)), vec3(1.0 / gamma));
  o_col0 = vec4(clamp(rgb, 0.0, 1.0), c.a);
}

#endif
