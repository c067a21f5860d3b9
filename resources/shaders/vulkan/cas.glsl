#extension GL_EXT_samplerless_texture_functions : require

// Contrast-adaptive sharpening of the Vulkan back end, as a compute shader over 16 x 16 pixel
// work groups. Specialization constant 0: 1 to sharpen only, 0 to sharpen and scale.
// Constants: the two vectors of the CPU set-up, then the offset of the source rectangle in the
// input. Includes ffx_a.h and ffx_cas.h, pasted in by the device before compiling.

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(constant_id = 0) const uint kSharpenOnly = 0u;

layout(push_constant) uniform CASConstants
{
  uvec4 const0;
  uvec4 const1;
  ivec2 srcOffset;
} cb;

layout(set = 0, binding = 0) uniform texture2D imgSrc;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D imgDst;

#include "ffx_a.h"
#include "ffx_cas.h"

AF3 CasLoad(ivec2 p)
{
  ivec2 size = textureSize(imgSrc, 0);
  return texelFetch(imgSrc, clamp(p + cb.srcOffset, ivec2(0), size - 1), 0).rgb;
}

void main()
{
  uvec2 pixel = gl_GlobalInvocationID.xy;
  if (any(greaterThanEqual(pixel, uvec2(imageSize(imgDst)))))
    return;
  AF3 color;
  CasFilter(color, pixel, cb.const0, cb.const1, kSharpenOnly != 0u);
  imageStore(imgDst, ivec2(pixel), vec4(color, 1.0));
}
