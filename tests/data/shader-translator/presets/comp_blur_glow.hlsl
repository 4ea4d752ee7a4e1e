// comp
shader_body
{
    float3 crisp = tex2D(sampler_main, uv).xyz;
    float3 blur = GetBlur1(uv) * 0.4 + GetBlur2(uv) * 0.3 + GetBlur3(uv) * 0.3;
    ret = crisp + blur * (0.5 + 0.5 * sin(time * 2));
    ret = 1 - exp(-ret * 1.5);
}
