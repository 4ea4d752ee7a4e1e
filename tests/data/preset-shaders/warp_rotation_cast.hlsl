// Turns the previous frame with the rotation part of a slowly changing rotation, cut to
// 3x3 by a cast, as the header suggests for its float4x3 rotations.
shader_body
{
    float3 p = mul(float3((uv - 0.5) * 0.02, 0), (float3x3)rot_d1);
    ret = tex2D(sampler_main, uv + p.xy).xyz * 0.98 - 0.002;
}
