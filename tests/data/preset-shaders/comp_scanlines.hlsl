// Scan lines from the coarse noise table, read texel by texel.
shader_body
{
    float line = tex2D(sampler_pw_noise_lq_lite, float2(time * 0.1, uv.y * texsize.y / 64.0)).x;
    float dark = 0.85 + 0.15 * step(0.5, frac(uv.y * texsize.y * 0.5));
    ret = GetPixel(uv) * dark * (0.95 + 0.1 * line);
}
