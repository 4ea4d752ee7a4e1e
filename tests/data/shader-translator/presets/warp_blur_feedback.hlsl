// warp
sampler2D sampler_clouds;

shader_body
{
    float3 blur = GetBlur1(uv);
    float2 push = (blur.xy - 0.5) * 0.01 * texsize.zw * 32;
    ret = tex2D(sampler_fw_main, uv + push).xyz;
    ret += (blur - ret) * 0.1;
    ret += tex2D(sampler_clouds, uv * 2 + time * 0.01).xyz * 0.02 * treb;
    ret *= 0.97;
}
