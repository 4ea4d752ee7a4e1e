// comp
shader_body
{
    ret = GetPixel(uv);
    ret *= hue_shader;
    ret = pow(ret, 0.9) * 1.2;
}
