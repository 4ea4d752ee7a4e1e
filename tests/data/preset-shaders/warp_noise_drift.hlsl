// Pushes every pixel along the low-quality noise, harder with the mids, and pulls it
// towards the first blur level.
shader_body
{
    float2 n = tex2D(sampler_noise_lq, uv * texsize.xy * texsize_noise_lq.zw + rand_frame.xy).xy - 0.5;
    float2 uv2 = uv + n * texsize.zw * (1.5 + 3.0 * mid_att);
    ret = tex2D(sampler_fw_main, uv2).xyz;
    ret += (GetBlur1(uv) - ret) * 0.05;
    ret *= 0.98;
}
