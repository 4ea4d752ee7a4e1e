// warp
shader_body
{
    float2 d = (uv - 0.5) * aspect.xy;
    float zoom = 1.0 - 0.02 * bass_att;
    float2 uv2 = 0.5 + d * zoom * aspect.zw;
    ret = tex2D(sampler_main, uv2).xyz * 0.98;
    ret -= 0.004;
}
