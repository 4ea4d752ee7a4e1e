// Few grey levels where the picture is dark, full colour where it is bright.
shader_body
{
    float3 c = GetPixel(uv);
    float l = lum(c);
    float levels = 4.0 + floor(8.0 * q20);
    float3 poster = floor(c * levels + 0.5) / levels;
    ret = lerp(poster, c, step(0.6, l));
}
