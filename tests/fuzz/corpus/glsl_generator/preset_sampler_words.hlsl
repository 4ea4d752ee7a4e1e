float3 f(sampler2D s, float2 p) { return tex2D(s, p).xyz; }
float resampler(float x) { return x * 0.5; }
shader_body {
  ret = f(sampler_main, uv) * resampler(2); /* sampler (x) */
  ret *= 0.5; /* */
}
