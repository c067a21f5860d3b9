// Portable names for the contrast-adaptive sharpening shader: the scalar and vector types and the
// few helpers it uses, written for GLSL. Included by the sharpening shader's source text.

#define A_GPU 1
#define A_GLSL 1

#define AF1 float
#define AF2 vec2
#define AF3 vec3
#define AF4 vec4
#define AU1 uint
#define AU2 uvec2
#define AU4 uvec4

AF1 ASatF1(AF1 x) { return clamp(x, 0.0, 1.0); }
AF3 ASatF3(AF3 x) { return clamp(x, vec3(0.0), vec3(1.0)); }
AF1 AMax3F1(AF1 x, AF1 y, AF1 z) { return max(x, max(y, z)); }
AF1 AMin3F1(AF1 x, AF1 y, AF1 z) { return min(x, min(y, z)); }
AF3 AMax3F3(AF3 x, AF3 y, AF3 z) { return max(x, max(y, z)); }
AF3 AMin3F3(AF3 x, AF3 y, AF3 z) { return min(x, min(y, z)); }
AF1 AF1_AU1(AU1 x) { return uintBitsToFloat(x); }
AF2 AF2_AU2(AU2 x) { return uintBitsToFloat(x); }
