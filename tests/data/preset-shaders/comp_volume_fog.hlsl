// Slowly rolling fog from the low-quality volume noise, thinner where the picture is bright.
shader_body
{
    float3 w = float3(uv * 1.5, time * 0.02 + slow_roam_cos.x);
    float fog = tex3D(sampler_noisevol_lq, w).x;
    float3 c = GetPixel(uv);
    ret = lerp(c, float3(0.5, 0.55, 0.7) * fog, 0.3 * (1.0 - lum(c)) * mip_avg / 10.0);
}
