void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float2x2 m1 = float2x2(1, 2, 3, 4);
    float2x2 m2 = float2x2(_uv.x, 2, 3, _uv.y);
    float2x2 p = m1 * m2;
    float2x2 s = m1 * 2.0;
    float3x3 f = 3.0;
    float3x3 g = (float3x3)0.5;
    p *= m2;
    _return_value = float4(p._m00, s._m11, f._m21, g._m12);
}
