// Film grain from the two interpolated noise tables, moving every frame.
shader_body
{
    float2 grainUv = uv * texsize.xy / 256.0 + rand_frame.zw;
    float grain = tex2D(sampler_noise_hq, grainUv).x - 0.5;
    grain += (tex2D(sampler_noise_mq, grainUv * 0.5 + rand_preset.xy).x - 0.5) * 0.5;
    grain += frac(grain * 7.0) * 0.1;
    ret = GetPixel(uv) + grain * 0.08 * (1.0 - lum(GetPixel(uv)));
}
