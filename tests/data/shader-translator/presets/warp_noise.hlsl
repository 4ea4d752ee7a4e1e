// warp
shader_body
{
    float4 n = tex2D(sampler_noise_lq, uv_orig * texsize.xy / 256.0 + rand_frame.xy);
    float2 uv2 = uv + (n.xy - 0.5) * 0.003 * (1 + mid);
    ret = tex2D(sampler_pw_main, uv2).xyz;
    ret = lerp(ret, GetBlur2(uv2), 0.2 * q1);
    ret -= 0.02 * (1 - rad);
}
