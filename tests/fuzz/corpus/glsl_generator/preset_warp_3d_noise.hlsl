// warp
sampler3D sampler_noisevol_hq;

shader_body
{
    float3 w = float3(uv * 4, time * 0.05);
    float4 n = tex3D(sampler_noisevol_hq, w);
    ret = tex2D(sampler_fc_main, uv + (n.xy - 0.5) * 0.002).xyz;
    ret += GetBlur3(uv) * 0.05 - 0.01;
    ret.x += q5 * 0.01; ret.y += q6 * 0.01; ret.z += q7 * 0.01;
}
