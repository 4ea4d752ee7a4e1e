// comp
/* A ring of samples around the pixel,
   weighted by distance. */
shader_body
{
    float3 acc = 0;
    float total = 0;
    for (int i = 0; i < 8; i++)
    {
        float a = i * M_PI_2 / 8 + time * 0.1;
        float2 o = float2(cos(a), sin(a)) * texsize.zw * (2 + 2 * bass);
        float w = 1.0 / (1 + i);
        acc += GetMain(uv + o) * w;   // neighbour
        total += w;
    }
    ret = acc / total;
    ret = lerp(ret, float3(roam_cos.x, roam_sin.y, slow_roam_cos.z) * 0.5 + 0.5, 0.02);
}
