// A fading trail of copies towards the centre, summed in a loop.
shader_body
{
    float3 acc = 0;
    float weight = 1.0;
    float total = 0;
    for (int i = 0; i < 6; i++)
    {
        float2 p = (uv - 0.5) * (1.0 - 0.04 * i) + 0.5;
        acc += GetPixel(p) * weight;
        total += weight;
        weight *= 0.6;
    }
    ret = acc / total;
}
