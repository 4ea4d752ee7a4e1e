// comp
float3 edge(float2 p)
{
    float2 t = texsize.zw;
    float dx = lum(GetPixel(p + float2(t.x, 0))) - lum(GetPixel(p - float2(t.x, 0)));
    float dy = lum(GetPixel(p + float2(0, t.y))) - lum(GetPixel(p - float2(0, t.y)));
    return float3(dx, dy, 0) * 4;
}

shader_body
{
    ret = GetPixel(uv) + abs(edge(uv)).xxx * q3;
    ret *= 1 + 0.2 * treb_att;
}
