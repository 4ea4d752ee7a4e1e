uniform float4x4 big;
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float2x2 a = float2x2(1, 2, 3, 4);
    float4x4 m = float4x4(float4(1, 2, 3, 4), float4(5, 6, 7, 8), float4(9, 10, 11, 12), float4(13, 14, 15, 16));
    float3x3 t = (float3x3)m;
    float2x2 c = float2x2(a);
    _return_value = float4(t._m22, c._m10, m._m32, big._m00);
}
