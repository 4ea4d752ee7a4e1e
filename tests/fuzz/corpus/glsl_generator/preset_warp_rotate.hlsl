// warp
float2 rotate(float2 p, float a)
{
    float s = sin(a), c = cos(a);
    return float2(p.x * c - p.y * s, p.x * s + p.y * c);
}

shader_body
{
    float2 p = uv - 0.5;
    p = rotate(p, 0.01 * sin(time * 0.3) + q2 * 0.001);
    float3 pos = mul(float4(p, 0, 1), rot_d1);
    ret = tex2D(sampler_main, p + 0.5 + pos.xy * 0.0001).xyz;
    ret *= 0.99 - 0.01 * vol;
}
