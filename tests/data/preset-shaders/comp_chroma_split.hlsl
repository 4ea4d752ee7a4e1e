// The red and blue channels slide apart with the volume.
shader_body
{
    float2 offset = float2(texsize.z, 0) * (1.0 + 4.0 * vol);
    ret.x = tex2D(sampler_pc_main, uv + offset).x;
    ret.y = GetMain(uv).y;
    ret.z = tex2D(sampler_pc_main, uv - offset).z;
}
