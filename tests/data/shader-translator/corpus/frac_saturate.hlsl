void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float3 a = frac(float3(-1.25, 2.75, _uv.x));
    float b = saturate(_uv.y * 3 - 1);
    int2 k = saturate(int2(3, -2));
    _return_value = float4(a.xy, b, k.x);
}
