void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float a = fmod(-7.5, 2);
    float2 b = fmod(float2(7.5, -7.5), float2(-2, -2));
    float3 c = fmod(float3(_uv, 1), 0.3);
    _return_value = float4(a, b, c.x);
}
