// The built-in headphones image turns slowly behind the picture.
sampler2D sampler_headphones;

shader_body
{
    float3 p = mul(float4(uv - 0.5, 0.0, 1.0), rot_d2);
    float2 tuv = p.xy * float2(texsize_headphones.y * texsize_headphones.z, 1.0) + 0.5;
    float3 image = tex2D(sampler_headphones, tuv).xyz;
    float3 c = GetPixel(uv);
    ret = max(c, image * 0.25 * (1.0 - lum(c)));
}
