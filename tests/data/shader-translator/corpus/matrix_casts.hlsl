// Casts and implicit conversions to a smaller square matrix keep its upper left, on
// every version (GLSL 1.10 builds no matrix from a matrix).
// pixel 0 0: 16 6 5 10
float f3(float3x3 m) { return m._m21; }
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float4x4 m4 = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    float3x3 t3 = (float3x3)m4;
    float2x2 t2 = (float2x2)m4;
    float2x2 u2 = (float2x2)t3;
    float3 q = mul(float3(0, 1, 0), t3);
    o = float4(q.x + t3._m22, t2._m11, u2._m10, f3(m4));
}
