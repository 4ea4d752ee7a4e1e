// warp
shader_body
{
    float2 d = (uv - 0.5) * aspect.xy;
    float r = length(d);
    float a = atan2(d.y, d.x) + 0.02 * sin(time + r * 8);
    float2 uv2 = 0.5 + float2(cos(a), sin(a)) * r * aspect.zw * (1 - 0.01 * bass_att);
    float3 n = tex2D(sampler_noise_lq, uv2 * 0.5 + rand_frame.xy).xyz - 0.5;
    uv2 += n.xy * 0.003 * (q1 + 1);
    ret = tex2D(sampler_main, uv2).xyz * 0.98 - 0.004;
    ret += (GetBlur1(uv2) - ret) * 0.1 * saturate(vol);
}
