// Contrast-adaptive sharpening, our own form of the published idea: each output pixel looks at
// the cross of its four neighbours, measures how much room the local contrast leaves before
// clipping, and sharpens by a negative lobe scaled by that room, so flat areas sharpen fully and
// strong edges barely ring. With scaling, the pixel is first taken from the input at the output
// pixel's mapped position.
//
// Needs CasLoad(ivec2) -> vec3 from the including shader. Constants (as the CPU set-up writes
// them): const0.xy the input pixels per output pixel, const0.zw the input position of output
// pixel 0's centre minus 0.5; const1.x the peak weight, -1/8 (least sharpening) to -1/5 (most).

AF3 CasLoad(ivec2 p);

AF3 CasSharpenAt(ivec2 p, AF1 peak)
{
  AF3 b = CasLoad(p + ivec2(0, -1));
  AF3 d = CasLoad(p + ivec2(-1, 0));
  AF3 e = CasLoad(p);
  AF3 f = CasLoad(p + ivec2(1, 0));
  AF3 h = CasLoad(p + ivec2(0, 1));
  AF3 lo = min(AMin3F3(b, d, e), min(f, h));
  AF3 hi = max(AMax3F3(b, d, e), max(f, h));
  // The room to the nearer clip, relative to the largest value, per channel.
  AF3 amp = sqrt(ASatF3(min(lo, vec3(2.0) - hi) / max(hi, vec3(1.0 / 65536.0))));
  AF3 w = amp * peak;
  return ASatF3(((b + d + f + h) * w + e) / (vec3(1.0) + 4.0 * w));
}

void CasFilter(out AF3 color, AU2 pixel, AU4 const0, AU4 const1, bool sharpen_only)
{
  AF1 peak = AF1_AU1(const1.x);
  if (sharpen_only)
  {
    color = CasSharpenAt(ivec2(pixel), peak);
    return;
  }
  // Scaling: sharpen at the four input pixels around the mapped position and filter them.
  AF2 pos = AF2(pixel) * AF2_AU2(const0.xy) + AF2_AU2(const0.zw);
  ivec2 base = ivec2(floor(pos));
  AF2 t = pos - AF2(base);
  AF3 c00 = CasSharpenAt(base, peak);
  AF3 c10 = CasSharpenAt(base + ivec2(1, 0), peak);
  AF3 c01 = CasSharpenAt(base + ivec2(0, 1), peak);
  AF3 c11 = CasSharpenAt(base + ivec2(1, 1), peak);
  color = mix(mix(c00, c10, t.x), mix(c01, c11, t.x), t.y);
}
