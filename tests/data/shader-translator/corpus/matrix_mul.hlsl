uniform float4x3 rot_s1;
uniform float4 _c0;
void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float2x2 m = float2x2(1, 2, 3, 4);
    float2 v = float2(_uv.x, 1);
    float2 a = mul(m, v);
    float2 b = mul(v, m);
    float3 c = mul(float4(_uv, 0, 1), rot_s1);
    float2 row = m[1];
    float e = m._m01 + m._12;
    _return_value = float4(a.x + b.y, row.x + e, c.z + dot(a, b), 1);
}
