// comp
shader_body
{
    float2 uv2 = uv * float2(1, aspect.y) + float2(progress, frame * 0.001);
    float3 tex = tex2D(sampler_rand00, uv2 * texsize_rand00.xy / texsize.xy).xyz;
    ret = GetPixel(uv) * 0.8 + tex * 0.2 * (1 + q4);
    ret += tex2d(sampler_FC_main, uv).xyz * 0.05 * mip_avg;
}
