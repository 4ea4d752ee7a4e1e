// The sharp picture with a glow of all three blur levels, tinted by the corner colours.
shader_body
{
    float3 sharp = GetMain(uv);
    float3 glow = GetBlur1(uv) * 0.5 + GetBlur2(uv) * 0.3 + GetBlur3(uv) * 0.2;
    ret = sharp + glow * (0.6 + 0.4 * sin(time * 1.7));
    ret *= hue_shader;
    ret = 1.0 - exp(-ret * 1.3);
}
