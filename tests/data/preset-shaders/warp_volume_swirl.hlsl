// Volume noise turned by a static random rotation moves the picture in slow swirls.
sampler3D sampler_noisevol_hq;

shader_body
{
    float3 w = float3(uv_orig * 2.0, time * 0.03);
    float3 n = tex3D(sampler_noisevol_hq, w).xyz * 2.0 - 1.0;
    float3 r = mul(float4(n, 1.0), rot_s1);
    ret = tex2D(sampler_fc_main, uv + r.xy * texsize.zw * 2.0).xyz;
    ret = ret * 0.97 + 0.01 * float3(q3, q4, q5);
}
