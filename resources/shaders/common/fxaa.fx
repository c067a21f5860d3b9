// Fast approximate anti-aliasing, our own form of the published idea: find where the luma changes
// sharply, decide whether the edge runs horizontally or vertically, walk along it to both ends,
// and blend the pixel with its neighbour across the edge by how far it lies from the nearer end.
//
// Selector macros: FXAA_GLSL_VK (the Vulkan back end; the entry ps_main is defined to main).
// Reads the source through a linear sampler; alpha is kept.

#if FXAA_GLSL_VK

layout(location = 0) in vec2 v_tex;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

// Edges whose contrast is below the larger of these are left alone.
const float kEdgeThreshold = 0.125;
const float kEdgeThresholdMin = 0.0312;
const int kSearchSteps = 8;

float Luma(vec3 rgb)
{
  return dot(rgb, vec3(0.299, 0.587, 0.114));
}

float LumaAt(vec2 uv)
{
  return Luma(texture(samp0, uv).rgb);
}

void ps_main()
{
  vec2 texel = 1.0 / vec2(textureSize(samp0, 0));
  vec4 centre = texture(samp0, v_tex);
  float m = Luma(centre.rgb);
  float n = LumaAt(v_tex + vec2(0.0, -texel.y));
  float s = LumaAt(v_tex + vec2(0.0, texel.y));
  float w = LumaAt(v_tex + vec2(-texel.x, 0.0));
  float e = LumaAt(v_tex + vec2(texel.x, 0.0));
  float lo = min(m, min(min(n, s), min(w, e)));
  float hi = max(m, max(max(n, s), max(w, e)));
  float range = hi - lo;
  if (range < max(kEdgeThresholdMin, hi * kEdgeThreshold))
  {
    o_col0 = centre;
    return;
  }

  // A horizontal edge changes along y; step across it towards the side of larger change.
  bool horizontal = abs(n + s - 2.0 * m) >= abs(w + e - 2.0 * m);
  float side_a = horizontal ? n : w;
  float side_b = horizontal ? s : e;
  bool towards_a = abs(side_a - m) >= abs(side_b - m);
  vec2 across = horizontal ? vec2(0.0, texel.y) : vec2(texel.x, 0.0);
  vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
  float other = towards_a ? side_a : side_b;
  vec2 edge_uv = v_tex + (towards_a ? -across : across) * 0.5;
  float edge_luma = (m + other) * 0.5;
  float gradient = abs(other - m) * 0.25;

  // Walk both ways along the edge until the luma leaves it.
  int neg = kSearchSteps;
  int pos = kSearchSteps;
  for (int i = 1; i <= kSearchSteps; i++)
  {
    if (abs(LumaAt(edge_uv - along * float(i)) - edge_luma) >= gradient)
    {
      neg = i;
      break;
    }
  }
  for (int i = 1; i <= kSearchSteps; i++)
  {
    if (abs(LumaAt(edge_uv + along * float(i)) - edge_luma) >= gradient)
    {
      pos = i;
      break;
    }
  }

  // Pixels near an end of the edge take most of the neighbour across it.
  float span = float(neg + pos);
  float offset = 0.5 - float(min(neg, pos)) / span;
  vec2 blend_uv = v_tex + (towards_a ? -across : across) * max(offset, 0.0);
  o_col0 = vec4(texture(samp0, blend_uv).rgb, centre.a);
}

#endif
