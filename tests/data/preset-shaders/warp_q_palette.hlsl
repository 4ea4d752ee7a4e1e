// The per-frame equations steer the colour drift through q6 .. q16.
shader_body
{
    float3 shift = float3(q6, q7, q8) * 0.002 + float3(q9, q10, q11) * 0.001 * roam_cos.xyz;
    float2 push = float2(q12 - q13, q14 - q15) * texsize.zw;
    ret = tex2D(sampler_main, uv + push).xyz + shift;
    ret *= 0.97 + 0.02 * saturate(q16) * slow_roam_sin.x;
}
