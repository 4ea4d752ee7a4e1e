// Non-square matrices: the preset header's idiom (float3x3)rot for a float4x3 uniform,
// rows of every shape (also at an index known only at run time), and swizzles of
// several elements.
// uniform rot: 1 2 3 4 5 6 7 8 9 10 11 12
// pixel 0 0: 8 10 12 12
// pixel 1 0: 5 6 7 8
// pixel 2 0: 13 14 15 8
// pixel 3 0: 1 10 1 9
// pixel 3 2: 1 10 7 9
uniform float4x3 rot;
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float3x3 r = (float3x3)rot;
    float3 p = mul(float3(1, 0, 1), r);
    float4x3 m43 = float4x3(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    float2x4 m24 = float2x4(1, 2, 3, 4, 5, 6, 7, 8);
    float4x4 M = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    int i = int(uv.y * 4);
    float3 t = M._41_42_43;
    float2 d = m24._m00_m13;
    if (uv.x < 0.25) o = float4(p, m43[3].z);
    else if (uv.x < 0.5) o = m24[1];
    else if (uv.x < 0.75) o = float4(t, d.y);
    else o = float4(d.x, rot[3].x, m43[i].x, r._m22);
}
