shader_body
{
    ret = GetPixel(uv);
    for (int i = 0; i < 2; i++) { float i = 0.5; ret *= i; }
}
