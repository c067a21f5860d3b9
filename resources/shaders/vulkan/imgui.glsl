// The on-screen overlay of the Vulkan back end: textured, vertex-coloured triangles.
//
// Selector macros: VERTEX_SHADER with vs_main defined to main, or FRAGMENT_SHADER with ps_main
// defined to main. Constants: the scale and translation from overlay pixels to clip space.

layout(push_constant) uniform OverlayConstants
{
  vec2 u_scale;
  vec2 u_translate;
} cb;

#ifdef VERTEX_SHADER

layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_tex;
layout(location = 2) in vec4 a_col;
layout(location = 0) out vec2 v_tex;
layout(location = 1) out vec4 v_col;

void vs_main()
{
  v_tex = a_tex;
  v_col = a_col;
  gl_Position = vec4(a_pos * cb.u_scale + cb.u_translate, 0.0, 1.0);
}

#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(location = 1) in vec4 v_col;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

void ps_main()
{
  o_col0 = v_col * texture(samp0, v_tex);
}

#endif
