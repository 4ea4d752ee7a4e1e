// The deepest blur levels pull the picture down like melting wax.
shader_body
{
    float3 soft = GetBlur3(uv);
    float3 middle = GetBlur2(uv);
    float drop = saturate(lum(soft) * 2.0 - 0.2) * texsize.w * (2.0 + 6.0 * treb_att);
    ret = tex2D(sampler_main, uv + float2(0, drop)).xyz;
    ret = lerp(ret, middle, 0.04);
    ret -= 0.003;
}
