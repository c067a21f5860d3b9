// The vertex stage the Vulkan back end's utility passes share: a position and a texture
// coordinate per vertex, the coordinate passed on to the fragment stage unchanged.
//
// Included inside the including shader's VERTEX_SHADER section; reads no macros.

layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec2 a_tex;
layout(location = 0) out vec2 v_tex;

void main()
{
  // Positions come with y up; Vulkan's clip space has y down.
  gl_Position = vec4(a_pos.x, -a_pos.y, a_pos.z, a_pos.w);
  v_tex = a_tex;
}
