// comp
float3 tonemap(float3 c, float k) { return c / (1 + c * k); }
float vignette(float2 p) { return saturate(1 - dot(p - 0.5, p - 0.5) * 2); }

shader_body
{
    float2 p = uv;
    float3 c = GetPixel(p) * 1.2 + GetBlur1(p) * 0.4;
    float v = vignette(p);
    c = tonemap(c, 0.5 + 0.5 * mid_att) * v;
    float edge = lum(GetBlur2(p)) - lum(c);
    ret = c + (edge > 0 ? edge : -edge * 0.5) * hue_shader;
    ret *= 1 + 0.2 * (treb > 1 ? 1 : treb);
}
