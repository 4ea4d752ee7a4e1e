// Bright areas flow downhill along the luminance slope; very bright pixels fade faster.
shader_body
{
    float2 d = texsize.zw;
    float here = lum(GetPixel(uv));
    float right = lum(GetPixel(uv + float2(d.x, 0)));
    float up = lum(GetPixel(uv + float2(0, d.y)));
    float2 slope = float2(right - here, up - here);
    ret = GetPixel(uv - slope * d * 8.0);
    if (here > 0.9)
        ret *= 0.9;
    else
        ret *= 0.995;
}
